// The headless download manager killed at random moments and started again, until it ends
// by itself: every file must be its resource byte for byte.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>

#include "platform/ChildProcess.h"
#include "store/CppSQLite3.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tools/storeserver/StoreServer.h"

namespace {

constexpr int kFiles = 4;
constexpr std::int64_t kSize = 3 << 20;
constexpr int kMaxRuns = 80;

TEST(DownloadKillTest, KilledAgainAndAgainEveryFileEndsExact) {
    testsupport::ScopedEnv noProxy{"http_proxy", ""}, noAll{"ALL_PROXY", ""};
    storeserver::StoreServer server;
    server.SetBytesPerSecond(512 << 10);
    testsupport::TempFolder folder;
    const std::string db = folder / "dlinfo.db", downloads = folder / "apk/";
    std::filesystem::create_directories(downloads);
    std::vector<std::string> argv = {DOWNLOADQUEUE_PATH, db, downloads};
    for (int index = 0; index < kFiles; ++index) {
        server.AddGenerated("/k" + std::to_string(index) + ".apk", kSize, 100 + index);
        argv.push_back(server.Url("/k" + std::to_string(index) + ".apk"));
    }
    const auto seed = std::random_device{}();
    std::printf("kill moments from seed %u\n", seed);
    std::mt19937 random(seed);
    int kills = 0;
    bool finished = false;
    for (int run = 0; run < kMaxRuns && !finished; ++run) {
        platform::SpawnRequest request;
        request.argv = argv;
        auto child = platform::ChildProcess::Spawn(request);
        ASSERT_NE(child, nullptr);
        // Late runs are left to finish, so the test always ends.
        const int moment = run < kMaxRuns - 1 ? 30 + static_cast<int>(random() % 900) : 120000;
        if (child->Wait(moment)) {
            const auto status = child->WaitStatus();
            ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << "run " << run;
            finished = true;
        } else {
            child->Terminate();
            child->Wait(platform::kInfinite);
            ++kills;
        }
    }
    ASSERT_TRUE(finished) << "seed " << seed;
    std::printf("%d kills\n", kills);
    EXPECT_GT(kills, 0);
    for (int index = 0; index < kFiles; ++index)
        EXPECT_TRUE(testsupport::ReadFile(downloads + "k" + std::to_string(index) + ".apk") == storeserver::GeneratedResource(100 + index, kSize))
            << index << " seed " << seed;
    store::CppSQLite3DB rows;
    rows.Open(db);
    EXPECT_EQ(rows.ExecuteScalar("select count(*) from t_dlInfo where status=2"), kFiles);
    EXPECT_EQ(rows.ExecuteScalar("select count(*) from t_dlInfo"), kFiles);
    for (const auto& entry : std::filesystem::directory_iterator(downloads))
        EXPECT_FALSE(entry.path().string().ends_with(".df!") || entry.path().string().ends_with(".df!.v")) << entry.path();
    int resumed = 0;
    for (const auto& head : server.RequestHeads()) resumed += head.find("Range: bytes=") != std::string::npos;
    EXPECT_GT(resumed, 0);
}

// Killed while it reads back hundreds of unfinished rows and queues them: every URL keeps its
// row after every kill (each row change is one commit, and loading changes no row).
TEST(DownloadKillTest, KilledWhileLoadingNoRowIsLost) {
    constexpr int kRows = 400, kRuns = 10;
    testsupport::ScopedEnv noProxy{"http_proxy", ""}, noAll{"ALL_PROXY", ""};
    storeserver::StoreServer server;
    server.SetBytesPerSecond(64 << 10);
    testsupport::TempFolder folder;
    const std::string db = folder / "dlinfo.db", downloads = folder / "apk/";
    std::filesystem::create_directories(downloads);
    std::vector<std::string> argv = {DOWNLOADQUEUE_PATH, db, downloads};
    for (int index = 0; index < kRows; ++index) {
        server.AddGenerated("/m" + std::to_string(index) + ".apk", 256 << 10, 500 + index);
        argv.push_back(server.Url("/m" + std::to_string(index) + ".apk"));
    }
    const auto rows = [&] {
        store::CppSQLite3DB watch;
        watch.Open(db);
        return watch.ExecuteScalar("select count(distinct APKURL) from t_dlInfo");
    };
    const auto seed = std::random_device{}();
    std::mt19937 random(seed);
    for (int run = 0; run < kRuns; ++run) {
        platform::SpawnRequest request;
        request.argv = argv;
        auto child = platform::ChildProcess::Spawn(request);
        ASSERT_NE(child, nullptr);
        if (run == 0) {
            // The first run records every URL; it is killed once all are there.
            for (int wait = 0; wait < 600 && (!std::filesystem::exists(db) || rows() < kRows); ++wait) child->Wait(50);
        } else {
            child->Wait(100 + static_cast<int>(random() % 800));
        }
        child->Terminate();
        child->Wait(platform::kInfinite);
        ASSERT_EQ(rows(), kRows) << "after run " << run << ", seed " << seed;
    }
}

}  // namespace
