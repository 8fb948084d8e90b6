// downloadqueue: the download manager without a window. Queues the given URLs (and what an
// earlier run left unfinished) into the database and download folder given, and runs until
// every URL's row says done. Killed at any moment and started again, it resumes.
// With --queue-for it only records the URLs as waiting (a row of the same URL is replaced) in
// the database of the RiderIruv installed in that program folder: RiderIruv's next start
// downloads them into its download folder, going on from a partial file when there is one.
//
//   downloadqueue <dlinfo.db> <download folder> <url>...
//   downloadqueue --queue-for <program folder> <url>...
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/AppValues.h"
#include "common/DownloadFolder.h"
#include "store/DownloadTaskMan.h"

namespace {

constexpr int kPollMs = 50;
constexpr std::int64_t kDone = 2;

class QuietTarget : public store::CDownloadNotifyTarget {
public:
    void SendNotice(std::uint16_t, int, std::int64_t) override {}
    void PostNotice(std::uint16_t, int code, std::int64_t) override {
        if (code == store::DLN_WRITE_FAILED) std::fputs("downloadqueue: a download could not be written\n", stderr);
        if (code == store::DLN_FAILED) std::fputs("downloadqueue: the server kept failing; the download waits for the next run\n", stderr);
    }
    bool AskDownloadAgain() override { return true; }
};

bool AllDone(store::CppSQLite3DB& db, const std::vector<std::string>& urls) {
    for (const auto& url : urls)
        if (db.ExecuteScalar("select count(*) from t_dlInfo where APKURL=? and status=?", {url, kDone}) < 1) return false;
    return true;
}

bool IsRecorded(store::CppSQLite3DB& db, const std::string& url) {
    return db.ExecuteScalar("select count(*) from t_dlInfo where APKURL=?", {url}) >= 1;
}

int QueueForProgram(const std::string& program_folder, const std::vector<std::string>& urls) {
    auto& app = common::App();
    const auto data = common::DataDirFor(program_folder.back() == '/' ? program_folder : program_folder + "/");
    if (!data) {
        std::fputs("downloadqueue: no data folder for that program folder\n", stderr);
        return 1;
    }
    app.DataDir = *data;
    app.IniPath = app.DataDir + "RiderIruv.ini";
    const std::string folder = common::ReadDownloadFolder();
    store::CDownloadTaskMan manager(app.DataDir + "dlinfo.db");
    if (!manager.DatabaseError().empty()) {
        std::fprintf(stderr, "downloadqueue: %s\n", manager.DatabaseError().c_str());
        return 1;
    }
    try {
        for (const auto& url : urls) {
            store::tag_DownloadTask task;
            task.url = url;
            task.name = download::DownloadFileName(url);
            task.localPath = folder + task.name;
            task.apkType = 1;
            manager.RecordTask(task);
            std::printf("queued %s\n", url.c_str());
        }
    } catch (const store::CppSQLite3Exception& error) {
        std::fprintf(stderr, "downloadqueue: %s\n", error.what());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc >= 4 && std::string(argv[1]) == "--queue-for") return QueueForProgram(argv[2], std::vector<std::string>(argv + 3, argv + argc));
    if (argc < 4) {
        std::fputs("usage: downloadqueue <dlinfo.db> <download folder> <url>...\n"
                   "       downloadqueue --queue-for <program folder> <url>...\n",
                   stderr);
        return 2;
    }
    const std::string db_path = argv[1], folder = argv[2];
    const std::vector<std::string> urls(argv + 3, argv + argc);
    common::App().TempDir = folder;
    QuietTarget target;
    store::CDownloadTaskMan manager(db_path);
    if (!manager.DatabaseError().empty()) {
        std::fprintf(stderr, "downloadqueue: %s\n", manager.DatabaseError().c_str());
        return 1;
    }
    manager.SetNotifyTarget(&target);
    manager.SetDownloadDir(folder);
    manager.LoadUnfinishedTasks();
    try {
        store::CppSQLite3DB watch;
        watch.Open(db_path);
        for (const auto& url : urls)
            if (!IsRecorded(watch, url)) manager.AddTask(url, download::DownloadFileName(url), "", 0, false);
        while (!AllDone(watch, urls)) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    } catch (const store::CppSQLite3Exception& error) {
        std::fprintf(stderr, "downloadqueue: %s\n", error.what());
        return 1;
    }
    manager.Shutdown();
    return 0;
}
