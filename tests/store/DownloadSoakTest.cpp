// Many small downloads through the manager's four workers while the server breaks a share
// of its replies from a seeded schedule: none lost, none corrupt.
#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

#include "store/DownloadTaskMan.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WaitUntil.h"
#include "tools/storeserver/StoreServer.h"

namespace {

constexpr int kDefaultTransfers = 1000;
// Each file is served with kSize + index bytes, so with the default 1000 transfers the lengths run
// from 49152 to 50151 and no two are alike.
constexpr std::int64_t kSize = 48 * 1024;
constexpr int kFaultPercent = 40;

int Transfers() {
    const char* count = std::getenv("STORE_SOAK_TRANSFERS");  // more by hand
    return count ? std::atoi(count) : kDefaultTransfers;
}

TEST(DownloadSoakTest, FaultyServerNothingLostNothingCorrupt) {
    testsupport::ScopedEnv noProxy{"http_proxy", ""}, noAll{"ALL_PROXY", ""};
    testsupport::ProgramFolder program;
    storeserver::StoreServer server;
    const auto seed = std::random_device{}();
    // Printed before anything can fail, because random_device picks another seed for each run; the
    // seed decides both the fault schedule and the contents of the files.
    std::printf("fault schedule from seed %u\n", seed);
    server.UseSchedule(seed, kFaultPercent);
    const int transfers = Transfers();
    const std::string downloads = program / "apk/";
    std::filesystem::create_directories(downloads);
    store::CDownloadTaskMan manager(program / "dlinfo.db");
    manager.SetDownloadDir(downloads);
    for (int index = 0; index < transfers; ++index) {
        const std::string path = "/s" + std::to_string(index) + ".apk";
        server.AddGenerated(path, kSize + index, seed + static_cast<std::uint64_t>(index));
        // No notify target is set in this test, so the last argument is false and nobody has to
        // answer a question.
        ASSERT_EQ(manager.AddTask(server.Url(path), path, "", 0, false), store::CDownloadTaskMan::kQueued);
    }
    store::CppSQLite3DB rows;
    rows.Open(program / "dlinfo.db");
    // The rows are read over a second connection while the manager works. A lost task keeps the
    // count of status 2 below transfers until the five minutes run out.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return rows.ExecuteScalar("select count(*) from t_dlInfo where status=2") == transfers; },
                                       300000))
        << "seed " << seed << ": " << rows.ExecuteScalar("select count(*) from t_dlInfo") << " rows";
    manager.Shutdown();
    int corrupt = 0;
    // The expected bytes are generated anew from the seed and length given to AddGenerated: index
    // 5 means seed + 5 and 49157 bytes. Mismatches are counted, so one bad file does not hide the
    // others.
    for (int index = 0; index < transfers; ++index)
        corrupt += testsupport::ReadFile(downloads + "s" + std::to_string(index) + ".apk") !=
                   storeserver::GeneratedResource(seed + static_cast<std::uint64_t>(index), kSize + index);
    EXPECT_EQ(corrupt, 0) << "seed " << seed;
    std::printf("%d transfers, %d requests\n", transfers, server.Requests());
}

}  // namespace
