// downloadqueue: the download manager without a window. Queues the given URLs (and what an
// earlier run left unfinished) into the database and download folder given, and runs until
// every URL's row says done. Killed at any moment and started again, it resumes.
//
//   downloadqueue <dlinfo.db> <download folder> <url>...
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "common/AppValues.h"
#include "store/DownloadTaskMan.h"

namespace {

constexpr int kPollMs = 50;
constexpr std::int64_t kDone = 2;

class QuietTarget : public store::CDownloadNotifyTarget {
public:
    void SendNotice(std::uint16_t, int, std::int64_t) override {}
    void PostNotice(std::uint16_t, int code, std::int64_t) override {
        if (code == store::DLN_WRITE_FAILED) std::fputs("downloadqueue: a download could not be written\n", stderr);
    }
    bool AskDownloadAgain() override { return true; }
};

bool AllDone(store::CppSQLite3DB& db, const std::vector<std::string>& urls) {
    for (const auto& url : urls)
        if (db.ExecuteScalar("select count(*) from t_dlInfo where APKURL=? and status=?", {url, kDone}) < 1) return false;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: downloadqueue <dlinfo.db> <download folder> <url>...\n", stderr);
        return 2;
    }
    const std::string db_path = argv[1], folder = argv[2];
    const std::vector<std::string> urls(argv + 3, argv + argc);
    shell::App().TempDir = folder;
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
            if (watch.ExecuteScalar("select count(*) from t_dlInfo where APKURL=?", {url}) < 1)
                manager.AddTask(url, url.substr(url.rfind('/') + 1), "", 0, false);
        while (!AllDone(watch, urls)) std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    } catch (const store::CppSQLite3Exception& error) {
        std::fprintf(stderr, "downloadqueue: %s\n", error.what());
        return 1;
    }
    manager.Shutdown();
    return 0;
}
