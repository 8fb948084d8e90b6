/*
 * Checks how the store client builds its request, reads the reply into a record and names its
 * failures. Most tests start a small HTTP server with a canned reply, write its port into the
 * program's settings and then fetch, so PointAt has to come before the fetch. The optional package
 * fields are tested on the reply text alone, without a server.
 */
#include "storeclient/StoreClient.h"

#include <gtest/gtest.h>

#include "tests/support/Loopback.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RawHttpServer.h"

namespace {

// The length is counted in bytes, as HTTP requires, so replies with Chinese names are announced
// correctly.
std::string Reply(const std::string& body) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
}

class StoreClientTest : public ::testing::Test {
protected:
    // Each server has its own port, so the settings are written again for every new one.
    void PointAt(int port) {
        testsupport::WriteFile(common::App().CfgPath, "[URL]\r\nServer=http://127.0.0.1:" + std::to_string(port) +
                                                         "\r\ngetAPI=/api/getApp\r\n");
    }
    testsupport::ProgramFolder program;
    storeclient::StoreAppInfo info;
};

TEST_F(StoreClientTest, FillsTheRecordFromTheReply) {
    testsupport::RawHttpServer server(
        Reply(R"({"info":{"packUrl":"http://cdn.example/a.apk?v=2","appName":"愤怒的小鸟","boxPicUrl":"http://cdn.example/a.png"}})"));
    PointAt(server.Port());
    ASSERT_EQ(storeclient::FetchStoreAppInfo("1234", info), 0);
    EXPECT_EQ(info.appName, "愤怒的小鸟");
    EXPECT_EQ(info.packUrl, "http://cdn.example/a.apk?v=2?clientId=3");
    EXPECT_EQ(info.boxPicUrl, "http://cdn.example/a.png");
    ASSERT_EQ(server.Requests().size(), 1u);
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test on the request line.
    EXPECT_EQ(server.Requests()[0].rfind("GET /api/getApp?appid=1234 HTTP/1.1\r\n", 0), 0u) << server.Requests()[0];
}

// What the store promises of the package is taken when it is there and of its type; nothing
// of it otherwise.
TEST_F(StoreClientTest, ThePromisedPackageAndSize) {
    // 8589934592 is 2 to the power 33 and would not fit in 32 bits. A wrong type, a negative size
    // or a fraction leaves the field at its empty value, yet the reply as a whole is still
    // accepted.
    const struct {
        const char* members;
        std::string package;
        std::int64_t size;
    } cases[] = {
        {R"("packageName":"com.rovio.birds","packSize":5000000)", "com.rovio.birds", 5000000},
        {R"("packSize":8589934592)", "", 8589934592},
        {"", "", 0},
        {R"("packageName":7,"packSize":"12")", "", 0},
        {R"("packSize":-5)", "", 0},
        {R"("packSize":1.5)", "", 0},
    };
    for (const auto& c : cases) {
        storeclient::StoreAppInfo read;
        // The comma is added only when there are extra members, so the case without them is still
        // valid JSON.
        const std::string reply = std::string(R"({"info":{"packUrl":"u","appName":"n","boxPicUrl":"b")") + (*c.members ? "," : "") + c.members + "}}";
        ASSERT_EQ(storeclient::ReadStoreAppInfo(reply, read), 0) << reply;
        EXPECT_EQ(read.packageName, c.package) << reply;
        EXPECT_EQ(read.packSize, c.size) << reply;
    }
}

// Only the request matters here, so the fetch's result is not looked at. In the sent appid, &
// becomes %26, = becomes %3D, the space %20 and # %23, which leaves a single parameter.
TEST_F(StoreClientTest, TheAppIdCannotChangeTheQuery) {
    testsupport::RawHttpServer server(Reply("{}"));
    PointAt(server.Port());
    storeclient::FetchStoreAppInfo("1&appid=2 #x", info);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_EQ(server.Requests()[0].rfind("GET /api/getApp?appid=1%26appid%3D2%20%23x HTTP/1.1\r\n", 0), 0u);
}

// The not-JSON code also covers valid JSON that yields no record, such as a numeric appName or a
// missing info object. The error code is expected even where "error" is just part of the app's
// name.
TEST_F(StoreClientTest, FailuresHaveTheirCodes) {
    struct Case {
        std::string body;
        int code;
    } cases[] = {
        {R"({"info":{"packUrl":"u","appName":"error free app","boxPicUrl":"b"}})", storeclient::kStoreReplyError},
        {R"({"code":"error"})", storeclient::kStoreReplyError},
        {"<html>not json</html>", storeclient::kStoreReplyNotJson},
        {R"({"info":{"packUrl":"u","appName":7,"boxPicUrl":"b"}})", storeclient::kStoreReplyNotJson},
        {R"({"data":{}})", storeclient::kStoreReplyNotJson},
        {std::string(5000, '['), storeclient::kStoreReplyNotJson},  // deeper than the JSON reader goes (found by fuzzing)
    };
    for (const auto& c : cases) {
        testsupport::RawHttpServer server(Reply(c.body));
        PointAt(server.Port());
        EXPECT_EQ(storeclient::FetchStoreAppInfo("1", info), c.code) << c.body;
    }
    // Nothing listens on this port, so no reply arrives at all, which has a code of its own.
    PointAt(testsupport::UnusedPort());
    EXPECT_EQ(storeclient::FetchStoreAppInfo("1", info), storeclient::kStoreFetchFailed);
}

}  // namespace
