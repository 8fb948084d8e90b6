#include <gtest/gtest.h>

#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "tests/support/HttpsStoreServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tools/storeserver/SampleUpdate.h"
#include "updater/ScriptHost.h"

namespace {

// The sample scripts against the sample update server: a newer announcement is the version,
// the same or an older one is none, and a server that is gone leaves the check unmade.
TEST(SampleUpdate, TheSampleCheckAsksTheServer) {
    testsupport::ScopedEnv noProxy{"http_proxy", ""}, noAll{"ALL_PROXY", ""};
    testsupport::TempFolder dir;
    for (const char* file : {"UpdateCommon.lua", "checkver.ulf", "UpdateSelf_setup.ulf"})
        std::filesystem::copy_file(std::string(UPDATE_SAMPLES_DIR) + "/" + file, dir / file);
    testsupport::WriteFile(dir / "package", "installer bytes");
    auto server = std::make_unique<testsupport::HttpsStoreServer>();
    storeserver::SampleUpdate update(*server, dir / "package", "2.4.0");
    testsupport::WriteFile(dir / "version.cfg",
                           "swName = 'Ruroz'\ncurrentVersion = '2.3.0'\nupdateServer = '" + server->Url("") + "'\n");
    char before[PATH_MAX];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    // The server's authority is not the system's: unknown to curl, the server is not believed.
    EXPECT_EQ(updater::CheckLastVersion(dir.Path() + "/"), std::nullopt);
    std::filesystem::copy_file(TEST_STORE_CA, dir / "store-ca.pem");
    EXPECT_EQ(updater::CheckLastVersion(dir.Path() + "/"), "2.4.0");
    update.Announce("2.3.0");
    EXPECT_EQ(updater::CheckLastVersion(dir.Path() + "/"), "");
    update.Announce("2.10.0");
    EXPECT_EQ(updater::CheckLastVersion(dir.Path() + "/"), "2.10.0");
    server.reset();
    EXPECT_EQ(updater::CheckLastVersion(dir.Path() + "/"), std::nullopt);

    // An announcement far longer than an announcement is: refused, not read to its end.
    storeserver::StoreServer endless;
    testsupport::WriteFile(dir / "long", "version=2.9.0\n" + std::string(1 << 20, '#'));
    endless.AddFile("/update/latest", dir / "long");
    testsupport::WriteFile(dir / "version.cfg", "swName = 'Ruroz'\ncurrentVersion = '2.3.0'\nupdateServer = '" + endless.Url("") + "'\n");
    EXPECT_EQ(updater::CheckLastVersion(dir.Path() + "/"), std::nullopt);
    ASSERT_EQ(::chdir(before), 0);
}

}  // namespace
