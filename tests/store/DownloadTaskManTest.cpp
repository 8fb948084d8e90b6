#include "store/DownloadTaskMan.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <mutex>

#include "tests/support/FileSizeLimit.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tools/storeserver/StoreServer.h"
#include "tools/tabletsim/GeneratedApps.h"

namespace {

using store::CDownloadTaskMan;
using storeserver::Fault;

// Takes every notice as the page would, and answers the question as told. Sent notices ask
// the manager back, as the page's handlers do.
class RecordingTarget : public store::CDownloadNotifyTarget {
public:
    // Not owned. It must be set before the first DLN_ADDED, since SendNotice uses it without a
    // null check.
    CDownloadTaskMan* manager = nullptr;
    bool answer = true;
    int questions = 0;

    void SendNotice(std::uint16_t id, int code, std::int64_t value) override {
        if (code == download::DLN_ADDED) {
            const auto task = manager->FindTask(id);
            EXPECT_NE(task, nullptr);
            if (task) {
                std::lock_guard guard(lock_);
                ids_[task->url] = id;
            }
        }
        PostNotice(id, code, value);
    }
    std::uint16_t IdOf(const std::string& url) {
        std::lock_guard guard(lock_);
        return ids_.at(url);
    }
    void PostNotice(std::uint16_t id, int code, std::int64_t) override {
        std::lock_guard guard(lock_);
        if (code != download::DLN_PROGRESS && code != download::DLN_SPEED) codes_[id].push_back(code);
    }
    bool AskDownloadAgain() override {
        ++questions;
        return answer;
    }
    std::vector<int> Codes(std::uint16_t id) {
        std::lock_guard guard(lock_);
        return codes_[id];
    }
    bool Finished(std::uint16_t id) {
        const auto codes = Codes(id);
        return !codes.empty() && codes.back() == download::DLN_FINISHED;
    }

private:
    std::mutex lock_;
    std::map<std::uint16_t, std::vector<int>> codes_;
    std::map<std::string, std::uint16_t> ids_;
};

class DownloadTaskManTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::filesystem::create_directories(downloads);
        server.AddFile("/icon.png", IconFile());
    }
    std::string IconFile() {
        const std::string path = program / "icon-source.png";
        const std::string png = tabletsim::SolidPng(96, 0x3366cc);
        testsupport::WriteFile(path, png);
        return path;
    }
    // Each call opens the same database path, so a later manager finds the rows an earlier one
    // left. The target gets its pointer back to the manager before it is registered, because a
    // notice may use it at once. That pointer is good only while the returned manager lives.
    std::unique_ptr<CDownloadTaskMan> Manager() {
        auto manager = std::make_unique<CDownloadTaskMan>(dbPath);
        manager->SetDownloadDir(downloads);
        target.manager = manager.get();
        manager->SetNotifyTarget(&target);
        return manager;
    }
    // status of every row, by URL
    std::map<std::string, std::int64_t> Rows() {
        // A fresh connection for each call reads what is stored in the file, not what the manager
        // remembers, and works with no manager alive.
        store::CppSQLite3DB db;
        db.Open(dbPath);
        std::map<std::string, std::int64_t> rows;
        for (auto query = db.ExecuteQuery("select * from t_dlInfo"); !query.AtEnd(); query.Advance())
            rows[query.TextField("APKURL")] = query.IntField("status");
        return rows;
    }

    testsupport::ScopedEnv noProxy{"http_proxy", ""}, noAll{"ALL_PROXY", ""};
    // Declared before dbPath and downloads, whose initialisers use it. Members are destroyed in
    // reverse order, so the server and the target go before the folder does.
    testsupport::ProgramFolder program;
    const std::string dbPath = program / "dlinfo.db";
    const std::string downloads = program / "download/apk/";
    storeserver::StoreServer server;
    RecordingTarget target;
};

TEST_F(DownloadTaskManTest, ANewDatabaseHoldsTheTableAsDescribed) {
    // The temporary manager creates the database and is destroyed at the end of this statement,
    // before the file is opened below.
    Manager()->Shutdown();
    store::CppSQLite3DB db;
    db.Open(dbPath);
    EXPECT_EQ(db.ExecuteQuery("select sql from sqlite_master where name='t_dlInfo'").TextField("sql"),
              // SQLite keeps the statement as given, but for its first two words and the ';'.
              "CREATE TABLE t_dlInfo(nIndex int IDENTITY (1,1), APKURL nchar(260), LocalPath nchar(512),\t\t\t\tIconURL nchar(260), "
              "APKName nchar(64), apkType int, status int)");
    // SQLite fixes the encoding when a database is created, so the manager has to choose it before
    // it makes the table.
    EXPECT_EQ(db.ExecuteQuery("pragma encoding").TextField("encoding"), "UTF-16le");
}

TEST_F(DownloadTaskManTest, AnExistingTableIsLeftAndABrokenFileKeptAside) {
    {
        store::CppSQLite3DB db;
        db.Open(dbPath);
        // The extra column is a marker: if it is still in the stored statement afterwards, the
        // table was not dropped and made anew.
        db.ExecuteUpdate("create table t_dlInfo(APKURL text, LocalPath text, IconURL text, APKName text, apkType int, status int, extra text)");
    }
    Manager()->Shutdown();
    store::CppSQLite3DB db;
    db.Open(dbPath);
    EXPECT_NE(db.ExecuteQuery("select sql from sqlite_master where name='t_dlInfo'").TextField("sql").find("extra"), std::string::npos);
    db.Close();

    // A block of one repeated letter has no SQLite header, so it cannot be opened as a database.
    const std::string junk(4096, 'j');
    testsupport::WriteFile(dbPath, junk);
    auto manager = Manager();
    EXPECT_EQ(manager->DatabaseError(), "");
    int kept = 0;
    // Adds one only for a file whose content equals the junk byte for byte, so a total of 1 means
    // a single, unaltered copy was kept.
    for (const auto& entry : std::filesystem::directory_iterator(program.Dir()))
        if (entry.path().filename().string().starts_with("dlinfo.db.broken-")) kept += testsupport::ReadFile(entry.path()) == junk;
    EXPECT_EQ(kept, 1);
    EXPECT_FALSE(manager->TaskRowExists("x"));
}

TEST_F(DownloadTaskManTest, RowsKeepHostileTextsAndOneRowPerUrl) {
    auto manager = Manager();
    store::tag_DownloadTask task;
    // The quote would end a string literal if the URL were pasted into a statement, and the rest
    // would drop the table; the Rows call below would then fail.
    task.url = "http://h/'); drop table t_dlInfo;--?q='1'";
    task.name = "It's \"游戏\"";
    task.iconUrl = "http://h/i'.png";
    task.localPath = downloads + "a'b.apk";
    manager->RecordTask(task);
    manager->RecordTask(task);
    EXPECT_EQ(Rows(), (std::map<std::string, std::int64_t>{{task.url, 0}}));
    // A row alone is not enough: the answer turns true only once a file, even an empty one, is at
    // the recorded path.
    EXPECT_FALSE(manager->TaskFileExists(task.url));
    std::filesystem::create_directories(downloads);
    testsupport::WriteFile(task.localPath, "");
    EXPECT_TRUE(manager->TaskFileExists(task.url));
    manager->MarkTaskDone(task.url);
    EXPECT_EQ(Rows(), (std::map<std::string, std::int64_t>{{task.url, 2}}));
    manager->DeleteTaskRow(task.url);
    EXPECT_TRUE(Rows().empty());
}

// Two packages whose URLs differ only in the query: two files, each exactly its resource,
// rows done, notices in order; queuing one again asks first.
TEST_F(DownloadTaskManTest, PackagesDownloadToTheirOwnFiles) {
    server.AddGenerated("/download", 150000, 1);
    auto manager = Manager();
    const std::string one = server.Url("/download?id=1"), two = server.Url("/download?id=2");
    ASSERT_EQ(manager->AddTask(one, "One", server.Url("/icon.png"), 0, true), CDownloadTaskMan::kQueued);
    ASSERT_EQ(manager->AddTask(two, "Two", server.Url("/missing.png"), 1, true), CDownloadTaskMan::kQueued);
    EXPECT_EQ(manager->AddTask(two, "Two", "", 1, true), CDownloadTaskMan::kAlreadyQueued);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Rows() == std::map<std::string, std::int64_t>{{one, 2}, {two, 2}}; }, 30000));
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(downloads)) {
        files.push_back(entry.path().filename());
        EXPECT_EQ(testsupport::ReadFile(entry.path()), storeserver::GeneratedResource(1, 150000));
    }
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"download", "download-" + download::UrlTag(two)}));
    // The second icon is missing: the package comes without it.
    for (const auto& url : {one, two})
        EXPECT_EQ(target.Codes(target.IdOf(url)), (std::vector<int>{download::DLN_ADDED, download::DLN_ICON_READY, download::DLN_CONNECTED,
                                                                    download::DLN_TOTAL_SIZE, download::DLN_FINISHED}));

    EXPECT_EQ(manager->AddTask(one, "One", "", 0, false), CDownloadTaskMan::kQueued);  // nothing asked
    EXPECT_EQ(target.questions, 0);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Rows()[one] == 2; }, 30000));
    target.answer = false;
    EXPECT_EQ(manager->AddTask(two, "Two", "", 1, true), CDownloadTaskMan::kDeclined);
    EXPECT_EQ(target.questions, 1);
    manager->Shutdown();
    manager->Shutdown();
}

// Paused mid-transfer and the program closed: the row stays unfinished; the next start
// queues it again and resumes it by Range to the exact file. A task removed while running
// finishes its file and loses its row.
TEST_F(DownloadTaskManTest, PausedWorkComesBackAtTheNextStart) {
    constexpr std::int64_t kSize = 2 << 20;
    server.AddGenerated("/big.apk", kSize, 5);
    server.AddGenerated("/gone.apk", 100000, 6);
    const std::string url = server.Url("/big.apk"), gone = server.Url("/gone.apk");
    {
        auto manager = Manager();
        server.QueueFault({Fault::Stall, 500000});
        ASSERT_EQ(manager->AddTask(url, "Big", "", 0, true), CDownloadTaskMan::kQueued);
        const std::string side = download::SideFilePath(url, downloads + "big.apk");
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            std::error_code error;
            return std::filesystem::file_size(side, error) == 500000u;  // then the server stalls
        }));
        manager->PauseTask(target.IdOf(url));
        ASSERT_TRUE(testsupport::WaitUntil([&] { return manager->IsTaskPaused(url); }));

        server.QueueFault({Fault::Slow, 200000});
        ASSERT_EQ(manager->AddTask(gone, "Gone", "", 0, true), CDownloadTaskMan::kQueued);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return server.Requests() >= 2; }));
        manager->RemoveTask(target.IdOf(gone));
        ASSERT_TRUE(testsupport::WaitUntil([&] { return Rows().count(gone) == 0; }, 30000));
        EXPECT_EQ(testsupport::ReadFile(downloads + "gone.apk"), storeserver::GeneratedResource(6, 100000));
    }
    EXPECT_EQ(Rows(), (std::map<std::string, std::int64_t>{{url, 0}}));
    EXPECT_EQ(std::filesystem::file_size(download::SideFilePath(url, downloads + "big.apk")), 500000u);

    auto manager = Manager();
    manager->LoadUnfinishedTasks();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Rows()[url] == 2; }, 30000));
    EXPECT_TRUE(testsupport::ReadFile(downloads + "big.apk") == storeserver::GeneratedResource(5, kSize));
    EXPECT_NE(server.RequestHeads().back().find("Range: bytes=500000-"), std::string::npos);
}

// A paused download removed leaves nothing in the folder: its side file and validator go too.
TEST_F(DownloadTaskManTest, ARemovedPausedDownloadLeavesNothing) {
    server.AddGenerated("/paused.apk", 2 << 20, 9);
    const std::string url = server.Url("/paused.apk");
    auto manager = Manager();
    server.QueueFault({Fault::Stall, 300000});
    ASSERT_EQ(manager->AddTask(url, "Paused", "", 0, true), CDownloadTaskMan::kQueued);
    const std::string side = download::SideFilePath(url, downloads + "paused.apk");
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        std::error_code error;
        return std::filesystem::file_size(side, error) == 300000u;
    }));
    manager->PauseTask(target.IdOf(url));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return manager->IsTaskPaused(url); }));
    manager->RemoveTask(target.IdOf(url));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Rows().count(url) == 0; }));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(downloads)) left.push_back(entry.path().filename());
    EXPECT_TRUE(left.empty()) << left.front();
}

// A write error pauses the task and tells the page; resumed once there is room, it finishes
// from where the side file stopped.
TEST_F(DownloadTaskManTest, AWriteErrorLeavesTheTaskPausedAndResumable) {
    constexpr std::int64_t kSize = 300000;
    server.AddGenerated("/full.apk", kSize, 8);
    const std::string url = server.Url("/full.apk");
    auto manager = Manager();
    testsupport::FileSizeLimit full(100000);
    ASSERT_EQ(manager->AddTask(url, "Full", "", 0, true), CDownloadTaskMan::kQueued);
    const bool told = testsupport::WaitUntil([&] {
        const auto codes = target.Codes(target.IdOf(url));
        return !codes.empty() && codes.back() == store::DLN_WRITE_FAILED;
    });
    // The result of the wait is kept in a variable so that the limit is lifted before an ASSERT
    // can leave the test.
    full.Lift();
    ASSERT_TRUE(told);
    // Checked without waiting, so the task must already be paused when DLN_WRITE_FAILED is told.
    EXPECT_TRUE(manager->IsTaskPaused(url));
    manager->ResumeTask(target.IdOf(url));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return Rows()[url] == 2; }, 30000));
    EXPECT_TRUE(testsupport::ReadFile(downloads + "full.apk") == storeserver::GeneratedResource(8, kSize));
    // The limit let 100000 bytes through, so the resumed request starts at that offset.
    EXPECT_NE(server.RequestHeads().back().find("Range: bytes=100000-"), std::string::npos);
}

// Rows, side-file locks and pauses belong to the task, not to its URL. A running download
// removed and its URL queued again: the new task waits for the old transfer to let go of the
// side file (no false disk error) and keeps its row. A pause and an immediate resume: one
// transfer goes on, never two workers on one task.
TEST_F(DownloadTaskManTest, TasksOfOneUrlNeverCollide) {
    struct Case {
        const char* what;
        bool remove;
    } cases[] = {{"removed, queued again", true}, {"paused, resumed at once", false}};
    int index = 0;
    for (const auto& c : cases) {
        ++index;
        const std::string path = "/same" + std::to_string(index) + ".apk";
        server.AddGenerated(path, 400000, 40 + index);
        server.SetBytesPerSecond(400000);
        auto manager = Manager();
        const std::string url = server.Url(path);
        ASSERT_EQ(manager->AddTask(url, "Same", "", 0, false), CDownloadTaskMan::kQueued) << c.what;
        const std::uint16_t first = target.IdOf(url);
        const std::string side = download::SideFilePath(url, downloads + "same" + std::to_string(index) + ".apk");
        ASSERT_TRUE(testsupport::WaitUntil([&] {
            std::error_code error;
            return std::filesystem::file_size(side, error) > 0 && !error;
        })) << c.what;
        std::uint16_t last = first;
        if (c.remove) {
            manager->RemoveTask(first);
            ASSERT_EQ(manager->AddTask(url, "Same", "", 0, false), CDownloadTaskMan::kQueued) << c.what;
            last = target.IdOf(url);
        } else {
            manager->PauseTask(first);
            manager->ResumeTask(first);
        }
        server.SetBytesPerSecond(0);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return target.Finished(last); }, 30000)) << c.what;
        for (const std::uint16_t id : {first, last}) {
            const auto codes = target.Codes(id);
            EXPECT_EQ(std::count(codes.begin(), codes.end(), store::DLN_WRITE_FAILED), 0) << c.what;
        }
        EXPECT_EQ(Rows()[url], 2) << c.what;
        EXPECT_TRUE(testsupport::ReadFile(downloads + "same" + std::to_string(index) + ".apk") ==
                    storeserver::GeneratedResource(40 + index, 400000))
            << c.what;
        manager->Shutdown();
        EXPECT_EQ(Rows()[url], 2) << c.what;  // the removed task's end took nothing of the new one's
    }
}

// A server that keeps failing: the task is given up for now, paused with DLN_FAILED (the page
// says so and offers "继续"), and a resume fetches it once the server answers.
TEST_F(DownloadTaskManTest, AKeptFailingDownloadIsPausedForARetry) {
    server.AddGenerated("/failing.apk", 50000, 77);
    for (int i = 0; i < 3; ++i) server.QueueFault({Fault::Status, 0, 503});
    download::DownloadTimings timings;
    timings.firstRetryPauseMs = 10;
    timings.maxFailures = 3;
    auto manager = std::make_unique<CDownloadTaskMan>(dbPath, timings);
    manager->SetDownloadDir(downloads);
    target.manager = manager.get();
    manager->SetNotifyTarget(&target);
    const std::string url = server.Url("/failing.apk");
    ASSERT_EQ(manager->AddTask(url, "Failing", "", 0, false), CDownloadTaskMan::kQueued);
    const std::uint16_t id = target.IdOf(url);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        const auto codes = target.Codes(id);
        return std::find(codes.begin(), codes.end(), store::DLN_FAILED) != codes.end();
    }));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return manager->IsTaskPaused(url); }));
    EXPECT_EQ(Rows()[url], 0);
    manager->ResumeTask(id);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return target.Finished(id); }));
    EXPECT_EQ(Rows()[url], 2);
    EXPECT_TRUE(testsupport::ReadFile(downloads + "failing.apk") == storeserver::GeneratedResource(77, 50000));
}

}  // namespace
