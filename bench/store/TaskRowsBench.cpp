// The task store's row operations on 1,000 rows against the same statements on the raw
// SQLite C API (prepare, bind, step, finalize each time), same kind of file, same run. Both
// keep a task's row and its promise's (the package the store named), as the task store does.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <string>

#include "bench/support/Comparison.h"
#include "store/DownloadTaskMan.h"
#include "tests/support/ProgramFolder.h"

namespace {

constexpr int kRows = 1000;

std::string Url(int index) { return "http://store.example/apk/download?id=" + std::to_string(index) + "&clientId=3"; }

// Each pass records, marks and looks up every row, then deletes them all. The database and the
// task object are reused, and only url and localPath change from row to row.
void BM_TaskRows(benchmark::State& state) {
    testsupport::ProgramFolder program;
    store::CDownloadTaskMan manager(program / "dlinfo.db");
    store::tag_DownloadTask task;
    task.iconUrl = "http://store.example/icon.png";
    task.name = "应用";
    for (auto _ : state) {
        for (int index = 0; index < kRows; ++index) {
            task.url = Url(index);
            task.localPath = program / ("download?id=" + std::to_string(index));
            manager.RecordTask(task);
            manager.MarkTaskDone(task.url);
            if (!manager.TaskRowExists(task.url)) state.SkipWithError("row missing");
        }
        // Empties the table of these URLs, so that the next pass inserts new rows again instead of
        // meeting 1,000 recorded ones.
        for (int index = 0; index < kRows; ++index) manager.DeleteTaskRow(Url(index));
    }
}
BENCHMARK(BM_TaskRows)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// One statement with text and integer values, run to its end.
std::int64_t Run(sqlite3* db, const char* sql, std::initializer_list<std::string> texts, std::initializer_list<std::int64_t> numbers) {
    // Texts are bound first and numbers after them, counting on from parameter 1, so a statement
    // must number its text parameters before its integer ones.
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &statement, nullptr);
    int index = 1;
    for (const auto& text : texts) sqlite3_bind_text(statement, index++, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
    for (const auto number : numbers) sqlite3_bind_int64(statement, index++, number);
    std::int64_t first = 0;
    // Only the first column of the first row is read, which is enough for count(*). A statement
    // that returns no row gives 0.
    if (sqlite3_step(statement) == SQLITE_ROW) first = sqlite3_column_int64(statement, 0);
    sqlite3_finalize(statement);
    return first;
}

void BM_RawSqlite(benchmark::State& state) {
    testsupport::ProgramFolder program;
    const std::u16string path = u"raw.db";
    sqlite3* db = nullptr;
    std::filesystem::current_path(program.Dir());
    sqlite3_open16(path.c_str(), &db);
    sqlite3_busy_timeout(db, 60000);
    sqlite3_exec(db,
                 "create table t_dlInfo(nIndex int IDENTITY (1,1), APKURL nchar(260), LocalPath nchar(512),\t\t\t\tIconURL nchar(260), "
                 "APKName nchar(64), apkType int, status int);"
                 "create table t_dlPromise(APKURL nchar(260) primary key, PackageName nchar(256), PackSize int);",
                 nullptr, nullptr, nullptr);
    for (auto _ : state) {
        for (int index = 0; index < kRows; ++index) {
            const std::string url = Url(index), local = program / ("download?id=" + std::to_string(index));
            if (Run(db, "select count(*) from t_dlInfo where APKURL=?", {url}, {}) >= 1)
                Run(db, "delete from t_dlInfo where APKURL=?", {url}, {});
            Run(db, "INSERT INTO t_dlInfo(nIndex,APKURL, LocalPath, IconURL, APKName, apkType, status) values(0,?,?,?,?, ?, ?)",
                {url, local, "http://store.example/icon.png", "应用"}, {0, 0});
            Run(db, "delete from t_dlPromise where APKURL=?", {url}, {});  // the task promises nothing
            Run(db, "update t_dlInfo set status=?2 where APKURL=?1", {url}, {2});
            if (Run(db, "select count(*) from t_dlInfo where APKURL=?", {url}, {}) < 1) state.SkipWithError("row missing");
        }
        for (int index = 0; index < kRows; ++index) {
            Run(db, "delete from t_dlInfo where APKURL=?", {Url(index)}, {});
            Run(db, "delete from t_dlPromise where APKURL=?", {Url(index)}, {});
        }
    }
    sqlite3_close(db);
}
BENCHMARK(BM_RawSqlite)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

const bool registered = benchsupport::RegisterComparison("Task rows, 1,000 of each operation (task store vs raw SQLite)", "BM_TaskRows",
                                                         "BM_RawSqlite", benchsupport::Measure::MicrosecondsPerIteration);

}  // namespace
