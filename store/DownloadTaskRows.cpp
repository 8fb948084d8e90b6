// The manager's rows in "dlinfo.db": one per task, selected by its URL.

#include <chrono>
#include <cstdio>
#include <filesystem>

#include "platform/Diagnostics.h"
#include "platform/FileIo.h"
#include "store/DownloadTaskMan.h"

namespace store {
namespace {

constexpr const char* kCreateTable =
    "create table t_dlInfo(nIndex int IDENTITY (1,1), APKURL nchar(260), LocalPath nchar(512),\t\t\t\tIconURL nchar(260), "
    "APKName nchar(64), apkType int, status int);";
constexpr const char* kCreatePromiseTable = "create table t_dlPromise(APKURL nchar(260) primary key, PackageName nchar(256), PackSize int);";
constexpr int kUnfinished = 0;
constexpr int kFinished = 2;

bool IsBrokenFile(int code) { return code == SQLITE_NOTADB || code == SQLITE_CORRUPT; }

}  // namespace

void CDownloadTaskMan::OpenDatabase(const std::string& path) {
    for (int round = 0; round < 2; ++round) {
        try {
            db.Open(path);
            db.SetBusyTimeout(CppSQLite3DB::kBusyTimeoutMs);
            if (db.ExecuteScalar("select count(*) from sqlite_master where type='table' and name=?", {std::string(kTable)}) <= 0)
                db.ExecuteUpdate(kCreateTable);
            if (db.ExecuteScalar("select count(*) from sqlite_master where type='table' and name=?", {std::string(kPromiseTable)}) <= 0)
                db.ExecuteUpdate(kCreatePromiseTable);
            return;
        } catch (const CppSQLite3Exception& error) {
            if (db.IsOpen()) {
                try {
                    db.Close();
                } catch (const CppSQLite3Exception&) {
                }
            }
            // A file that is not a database, or a damaged one, may still hold the user's
            // downloads: kept aside, never deleted, and a new one made.
            if (round == 0 && IsBrokenFile(error.Code())) {
                const auto stamp = std::chrono::system_clock::now().time_since_epoch() / std::chrono::seconds(1);
                std::error_code moved;
                std::filesystem::rename(path, path + ".broken-" + std::to_string(stamp), moved);
                if (!moved) continue;
            }
            databaseError_ = error.what();
            platform::OutputDebugString("Download database unavailable: " + databaseError_ + "\n");
            return;
        }
    }
}

void CDownloadTaskMan::GuardedRow(const char* what, const std::function<void()>& call) {
    try {
        call();
    } catch (const CppSQLite3Exception& error) {
        platform::OutputDebugString(std::string(what) + ": " + error.what() + "\n");
    }
}

// Each statement is a commit of its own: the row of a URL is changed in place, or added when
// there is none, so no moment exists in which a kill leaves the URL without its row. (Whether
// the update changed a row is not asked: the connection is shared by the workers, and its
// change count may be another thread's by then.)
void CDownloadTaskMan::RecordTask(const tag_DownloadTask& task) {
    db.ExecuteUpdate("update t_dlInfo set nIndex=0, LocalPath=?, IconURL=?, APKName=?, apkType=?, status=? where APKURL=?",
                     {task.localPath, task.iconUrl, task.name, std::int64_t{task.apkType}, std::int64_t{kUnfinished}, task.url});
    db.ExecuteUpdate("INSERT INTO t_dlInfo(nIndex,APKURL, LocalPath, IconURL, APKName, apkType, status) select 0,?,?,?,?, ?, ? "
                     "where not exists (select 1 from t_dlInfo where APKURL=?)",
                     {task.url, task.localPath, task.iconUrl, task.name, std::int64_t{task.apkType}, std::int64_t{kUnfinished}, task.url});
    if (task.promise.packageName.empty() && task.promise.size <= 0)
        db.ExecuteUpdate("delete from t_dlPromise where APKURL=?", {task.url});
    else
        db.ExecuteUpdate("insert or replace into t_dlPromise(APKURL, PackageName, PackSize) values(?, ?, ?)",
                         {task.url, task.promise.packageName, task.promise.size});
}

void CDownloadTaskMan::DeleteTaskRow(const std::string& url) {
    db.ExecuteUpdate("delete from t_dlInfo where APKURL=?", {url});
    db.ExecuteUpdate("delete from t_dlPromise where APKURL=?", {url});
}

void CDownloadTaskMan::SetTaskLocalPath(const std::string& url, const std::string& path) {
    db.ExecuteUpdate("update t_dlInfo set LocalPath=? where APKURL=?", {path, url});
}

void CDownloadTaskMan::MarkTaskDone(const std::string& url) {
    db.ExecuteUpdate("update t_dlInfo set status=? where APKURL=?", {std::int64_t{kFinished}, url});
}

bool CDownloadTaskMan::TaskRowExists(const std::string& url) {
    return db.ExecuteScalar("select count(*) from t_dlInfo where APKURL=?", {url}) >= 1;
}

bool CDownloadTaskMan::TaskFileExists(const std::string& url) {
    auto query = db.ExecuteQuery("select * from t_dlInfo where APKURL=?", {url});
    if (query.AtEnd()) return false;
    const std::string path = query.TextField("LocalPath");
    return !path.empty() && platform::PathExists(path);
}

bool CDownloadTaskMan::NameTakenByAnotherRow(const std::string& path, const std::string& url) {
    return db.ExecuteScalar("select count(*) from t_dlInfo where LocalPath=? and APKURL<>?", {path, url}) >= 1;
}

void CDownloadTaskMan::LoadUnfinishedTasks() {
    struct Row {
        std::string url, name, iconUrl;
        std::int32_t apkType;
        PackagePromise promise;
    };
    std::vector<Row> rows;
    GuardedRow("LoadUnfinishedTasks", [&] {
        for (auto query = db.ExecuteQuery("select t_dlInfo.*, t_dlPromise.PackageName, t_dlPromise.PackSize from t_dlInfo left join "
                                          "t_dlPromise on t_dlPromise.APKURL = t_dlInfo.APKURL where status=?",
                                          {std::int64_t{kUnfinished}});
             !query.AtEnd(); query.Advance())
            rows.push_back({query.TextField("APKURL"), query.TextField("APKName"), query.TextField("IconURL"),
                            static_cast<std::int32_t>(query.IntField("apkType")),
                            {query.TextField("PackageName"), query.IntField("PackSize")}});
    });
    for (const Row& row : rows) QueueTask(row.url, row.name, row.iconUrl, row.apkType, false, row.promise, false);
}

}  // namespace store
