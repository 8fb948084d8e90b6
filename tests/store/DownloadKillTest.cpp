// The headless download manager killed at random moments and started again, until it ends
// by itself: every file must be its resource byte for byte, every URL keeps its one row.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <random>
#include <vector>

#include "platform/ChildProcess.h"
#include "store/CppSQLite3.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tools/storeserver/StoreServer.h"

namespace {

class DownloadKillTest : public ::testing::Test {
protected:
    void SetUp() override { std::filesystem::create_directories(downloads); }

    // Serves `count` generated files; each is queued on every run.
    void AddFiles(const std::string& prefix, int count, std::int64_t size, std::uint64_t first_seed) {
        for (int index = 0; index < count; ++index) {
            const std::string path = "/" + prefix + std::to_string(index) + ".apk";
            server.AddGenerated(path, size, first_seed + static_cast<std::uint64_t>(index));
            files.push_back({path, size, first_seed + static_cast<std::uint64_t>(index)});
            argv.push_back(server.Url(path));
        }
    }
    std::unique_ptr<platform::ChildProcess> Start() {
        platform::SpawnRequest request;
        request.argv = argv;
        return platform::ChildProcess::Spawn(request);
    }
    // Runs the manager, killing each run at a random moment within `longest_ms`, until a run
    // ends by itself (late runs are left to finish, so this always ends). `between` runs
    // while no manager runs. The number of kills; -1 when no run finished.
    int RunUntilFinished(int max_runs, int longest_ms, const std::function<void()>& between = {}) {
        int kills = 0;
        for (int run = 0; run < max_runs; ++run) {
            if (between) between();
            auto child = Start();
            if (!child) return -1;
            const int moment = run < max_runs - 1 ? 30 + static_cast<int>(random() % static_cast<unsigned>(longest_ms)) : 300000;
            if (child->Wait(moment)) {
                const auto status = child->WaitStatus();
                return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0 ? kills : -1;
            }
            child->Terminate();
            child->Wait(platform::kInfinite);
            ++kills;
        }
        return -1;
    }
    std::int64_t Rows(const std::string& where = "") const {
        store::CppSQLite3DB rows;
        rows.Open(db);
        return rows.ExecuteScalar("select count(*) from t_dlInfo" + where);
    }
    std::string FilePath(const std::string& path) const { return downloads + path.substr(1); }
    // Every file is its resource, every URL has one finished row and no side file is left.
    void ExpectAllExact() const {
        for (const auto& file : files)
            EXPECT_TRUE(testsupport::ReadFile(FilePath(file.path)) == storeserver::GeneratedResource(file.seed, file.size))
                << file.path << " seed " << seed;
        EXPECT_EQ(Rows(" where status=2"), static_cast<std::int64_t>(files.size())) << "seed " << seed;
        EXPECT_EQ(Rows(), static_cast<std::int64_t>(files.size())) << "seed " << seed;
        for (const auto& entry : std::filesystem::directory_iterator(downloads))
            EXPECT_FALSE(entry.path().string().ends_with(".df!") || entry.path().string().ends_with(".df!.v")) << entry.path();
    }

    struct File {
        std::string path;
        std::int64_t size;
        std::uint64_t seed;  // of what the server serves now
    };
    testsupport::ScopedEnv noProxy{"http_proxy", ""}, noAll{"ALL_PROXY", ""};
    storeserver::StoreServer server;
    testsupport::TempFolder folder;
    const std::string db = folder / "dlinfo.db", downloads = folder / "apk/";
    std::vector<std::string> argv = {DOWNLOADQUEUE_PATH, db, downloads};
    std::vector<File> files;
    const unsigned seed = std::random_device{}();
    std::mt19937 random{seed};
};

TEST_F(DownloadKillTest, KilledAgainAndAgainEveryFileEndsExact) {
    server.SetBytesPerSecond(512 << 10);
    AddFiles("k", 4, 3 << 20, 100);
    std::printf("kill moments from seed %u\n", seed);
    const int kills = RunUntilFinished(80, 900);
    ASSERT_GE(kills, 0) << "seed " << seed;
    std::printf("%d kills\n", kills);
    EXPECT_GT(kills, 0);
    ExpectAllExact();
    int resumed = 0;
    for (const auto& head : server.RequestHeads()) resumed += head.find("Range: bytes=") != std::string::npos;
    EXPECT_GT(resumed, 0);
}

// Killed while it reads back hundreds of unfinished rows and queues them: every URL keeps its
// row after every kill (each row change is one commit, and loading changes no row).
TEST_F(DownloadKillTest, KilledWhileLoadingNoRowIsLost) {
    constexpr int kRows = 400, kRuns = 10;
    server.SetBytesPerSecond(64 << 10);
    AddFiles("m", kRows, 256 << 10, 500);
    const auto urls = [&] {
        store::CppSQLite3DB watch;
        watch.Open(db);
        return watch.ExecuteScalar("select count(distinct APKURL) from t_dlInfo");
    };
    for (int run = 0; run < kRuns; ++run) {
        auto child = Start();
        ASSERT_NE(child, nullptr);
        if (run == 0) {
            // The first run records every URL; it is killed once all are there.
            for (int wait = 0; wait < 600 && (!std::filesystem::exists(db) || urls() < kRows); ++wait) child->Wait(50);
        } else {
            child->Wait(100 + static_cast<int>(random() % 800));
        }
        child->Terminate();
        child->Wait(platform::kInfinite);
        ASSERT_EQ(urls(), kRows) << "after run " << run << ", seed " << seed;
    }
}

// Hundreds of downloads (STORE_KILL_SOAK_FILES; more by hand) killed again and again while the
// server fails, lies about ranges and lengths, and replaces files not yet downloaded: each
// file ends as the resource the server last served, every URL with its one finished row.
TEST_F(DownloadKillTest, KilledWhileServersChangeLieAndFail) {
    const char* count = std::getenv("STORE_KILL_SOAK_FILES");
    const int files_wanted = count ? std::atoi(count) : 200;
    server.SetBytesPerSecond(8 << 20);
    server.UseSchedule(seed, 25);
    AddFiles("c", files_wanted, 96 << 10, 9000);
    std::printf("schedule, kill moments and changes from seed %u\n", seed);
    int changed = 0;
    const int kills = RunUntilFinished(60, 1500, [&] {
        // Between runs some files not yet whole are replaced by others of the same size.
        for (auto& file : files) {
            if (std::filesystem::exists(FilePath(file.path)) || random() % 8 != 0) continue;
            file.seed += 100000;
            server.AddGenerated(file.path, file.size, file.seed);
            ++changed;
        }
    });
    ASSERT_GE(kills, 0) << "seed " << seed;
    std::printf("%zu files, %d kills, %d replaced, %d requests\n", files.size(), kills, changed, server.Requests());
    ExpectAllExact();
}

}  // namespace
