// The sample store of the demo and the tests, through the program's own store and statistics
// clients.
#include "tools/storeserver/SampleStore.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "common/UrlFetch.h"
#include "storeclient/StoreClient.h"
#include "tests/support/HttpsStoreServer.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WaitUntil.h"
#include "usage/Statistics.h"

namespace {

using storeserver::SampleStore;

class SampleStoreTest : public ::testing::Test {
protected:
    // The clients find the store's address in this settings file, so it is written before any test
    // body makes a request.
    void SetUp() override { store.WriteSettings(common::App().CfgPath); }

    testsupport::ScopedEnv noProxy{"http_proxy", ""}, noAll{"ALL_PROXY", ""};
    testsupport::ProgramFolder program;
    testsupport::HttpsStoreServer server;
    // Built on the server, so it has to stay declared after it.
    SampleStore store{server, TEST_APK_DIR};
};

// Compares each catalogue entry with the record the client reads back, then provokes the failures.
// The mode stays set on the store once changed, so the successful queries must come first.
TEST_F(SampleStoreTest, TheQueryAnswersForEachAppAndFailsOnDemand) {
    for (const auto& app : SampleStore::Catalogue()) {
        storeclient::StoreAppInfo info;
        ASSERT_EQ(storeclient::FetchStoreAppInfo(app.appid, info), 0) << app.appid;
        EXPECT_EQ(info.appName, app.name);
        EXPECT_EQ(info.packUrl, server.Url("/apk/" + app.file) + "?clientId=3");
        EXPECT_EQ(info.packageName, app.package);
        // The promised size must be that of the package file on disk, not a figure kept
        // separately.
        EXPECT_EQ(info.packSize, static_cast<std::int64_t>(std::filesystem::file_size(std::string(TEST_APK_DIR) + "/" + app.file)));
        EXPECT_EQ(info.boxPicUrl, server.Url("/icon/" + app.appid + ".png"));
    }
    storeclient::StoreAppInfo info;
    // An unknown appid gives the same code as the store's error mode below.
    EXPECT_EQ(storeclient::FetchStoreAppInfo("999", info), storeclient::kStoreReplyError);
    store.SetApiMode(SampleStore::ApiMode::Error);
    EXPECT_EQ(storeclient::FetchStoreAppInfo("101", info), storeclient::kStoreReplyError);
    store.SetApiMode(SampleStore::ApiMode::NotJson);
    EXPECT_EQ(storeclient::FetchStoreAppInfo("101", info), storeclient::kStoreReplyNotJson);
}

// Fetches a page and an icon as plain downloads, then sends one statistics event through the
// program's own client.
TEST_F(SampleStoreTest, PagesIconsAndStatistics) {
    std::string page, icon;
    ASSERT_EQ(common::FetchUrlSmall(server.Url("/store/game.html"), page), 0);
    for (const char* part : {"id=\"download-101\"", "appid=\"101\"", "<span id=\"span-101\">", "id=\"no-appid\"", "store.js", "国际象棋"})
        EXPECT_NE(page.find(part), std::string::npos) << part;
    EXPECT_EQ(page.find("appid=\"201\""), std::string::npos);  // applications are on the other page
    ASSERT_EQ(common::FetchUrlSmall(server.Url("/icon/201.png"), icon), 0);
    // A PNG file starts with one non-text byte followed by the letters PNG, hence the offset of 1.
    EXPECT_EQ(icon.substr(1, 3), "PNG");

    usage::SendStatEvent("Backup");
    // The event may reach the store after SendStatEvent has returned, so the received bodies are
    // polled; other events among them do no harm.
    EXPECT_TRUE(testsupport::WaitUntil([&] {
        for (const auto& body : store.StatisticBodies())
            if (body.find("\"a\":\"Backup\"") != std::string::npos) return true;
        return false;
    }));
}

}  // namespace
