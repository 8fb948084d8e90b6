/*
 * Compares the text the statistics helpers build with exact expected strings, then sends whole
 * events to servers on the loopback address. The tests of PostStatistics hand it the server
 * address directly, while SendStatEvent gets only an event name, so its tests first write the
 * address and path into the file at common::App().CfgPath. The reported device outlasts a single
 * call, so the test that sets it also clears it.
 */
#include "usage/Statistics.h"

#include <gtest/gtest.h>

#include <cctype>
#include <poll.h>

#include <chrono>
#include <thread>

#include "platform/LoopbackSocket.h"
#include "platform/SystemIdentity.h"
#include "tests/support/Loopback.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WaitUntil.h"

namespace {

using namespace usage;

TEST(StatisticsTest, TheBodyByteForByte) {
    // The payload goes in as ready JSON: an empty one becomes "p":{}, and an object lands
    // unquoted.
    EXPECT_EQ(StatisticsBody("00-1A-2B-3C-4D-5E", 2052, "StartDavira", "", "V02.03.00"),
              R"(params={"c":{"mac":"00-1A-2B-3C-4D-5E","lang":2052},"a":"StartDavira","p":{}, "ex1":"V02.03.00","ex2":"","ex3":""})");
    EXPECT_EQ(StatisticsBody("", 1033, "ConnectDevice", R"({"mac":"m","vendor":"v","modal":"x"})", "V02.03.00"),
              R"(params={"c":{"mac":"","lang":1033},"a":"ConnectDevice","p":{"mac":"m","vendor":"v","modal":"x"}, "ex1":"V02.03.00","ex2":"","ex3":""})");
}

// A device text with a form's own characters stays inside the one value: decoded by the
// server, it gives back exactly the text.
TEST(StatisticsTest, DeviceTextsCannotAddFormFields) {
    const std::string body = StatisticsBody("", 2052, "ConnectDevice", R"({"modal":"A&p=1+2%41"})", "V02.03.00");
    // '&' becomes %26, '+' becomes %2B and '%' becomes %25. Escaping the percent sign matters as
    // well: a bare %41 would reach the server as "A".
    EXPECT_EQ(body, R"(params={"c":{"mac":"","lang":2052},"a":"ConnectDevice","p":{"modal":"A%26p=1%2B2%2541"}, "ex1":"V02.03.00","ex2":"","ex3":""})");
    EXPECT_EQ(body.find('&'), std::string::npos);
    // Blanks, '=' and UTF-8 bytes pass unchanged.
    EXPECT_EQ(FormValueEscape("plain 平板 text=1"), "plain 平板 text=1");
}

TEST(StatisticsTest, VersionFromTheCaption) {
    EXPECT_EQ(VersionOfCaption("Ruroz平板助手 V02.03.00"), "V02.03.00");
    // The version starts at the first v of either case; searching from the end would give just
    // "V3".
    EXPECT_EQ(VersionOfCaption("Tool v1.2 V3"), "v1.2 V3");
    EXPECT_EQ(VersionOfCaption("Tool 2.0"), "Tool 2.0");  // neither letter: the whole caption
}

TEST(StatisticsTest, ThePayloadDescribesTheKnownDevice) {
    SetReportedDevice({});
    EXPECT_EQ(EventPayload("ConnectDevice"), "");  // no device known yet
    SetReportedDevice({"SimTab \"7\"", "Ruroz", "02:00:00:4e:2d:01"});
    // The fields are set as model, vendor, address but come out address first, and the quotes in
    // the model are escaped for JSON.
    EXPECT_EQ(EventPayload("ConnectDevice"), R"({"mac":"02:00:00:4e:2d:01","vendor":"Ruroz","modal":"SimTab \"7\""})");
    // This event carries no payload even while a device is known.
    EXPECT_EQ(EventPayload("StartDavira"), "");
    SetReportedDevice({});
}

TEST(StatisticsTest, AdapterAddressAndLocale) {
    const std::string mac = GetPcMacAddress();
    // "AA-BB-CC-DD-EE-FF", upper-case hex
    bool shaped = mac.size() == 17;
    // Indexes 2, 5, 8, 11 and 14 hold the dashes and the other twelve are digits. isxdigit also
    // takes lower case, hence the second check; the casts keep negative chars out of both calls.
    for (std::size_t i = 0; shaped && i < mac.size(); ++i)
        shaped = i % 3 == 2 ? mac[i] == '-' : std::isxdigit(static_cast<unsigned char>(mac[i])) && !std::islower(static_cast<unsigned char>(mac[i]));
    // An empty address is accepted, so the test also passes where none is found.
    EXPECT_TRUE(mac.empty() || shaped) << mac;
    struct Case {
        const char* locale;
        unsigned id;
    } cases[] = {{"zh_CN.UTF-8", 2052}, {"zh_TW.Big5", 1028}, {"en_US", 1033}, {"C", 1033}, {"ja_JP.UTF-8@x", 1041}};
    // The encoding and the @ modifier don't affect the number, and "C" counts as en_US.
    for (const auto& c : cases) EXPECT_EQ(platform::LocaleIdOf(c.locale), c.id) << c.locale;
}

class PostTest : public ::testing::Test {
protected:
    static std::string Reply(const std::string& body) {
        return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
    }
    testsupport::ProgramFolder program;
    // Fixes the language at 2052 whatever the machine's own locale is.
    testsupport::ScopedEnv lang{"LC_ALL", "zh_CN.UTF-8"};
};

TEST_F(PostTest, PostsTheFormAsHttp10) {
    testsupport::RawHttpServer server(Reply("ok"));
    common::App().ProductCaption = "Ruroz平板助手 V02.03.00";
    StatEvent event{"Backup", "", common::App().CfgPath, "V02.03.00"};
    EXPECT_EQ(PostStatistics("/stat/add", event, "http://127.0.0.1:" + std::to_string(server.Port())), 0);
    ASSERT_EQ(server.Requests().size(), 1u);
    const std::string request = server.Requests()[0];
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(request.rfind("POST /stat/add HTTP/1.0\r\n", 0), 0u) << request;
    EXPECT_NE(request.find("\r\nUser-Agent:  ZadaZI/1.0 \r\n"), std::string::npos);
    EXPECT_NE(request.find("\r\nContent-Type: application/x-www-form-urlencoded\r\n"), std::string::npos);
    // The 4 skips the blank line that ends the headers.
    const std::string body = request.substr(request.find("\r\n\r\n") + 4);
    EXPECT_EQ(body, StatisticsBody(GetPcMacAddress(), 2052, "Backup", "", "V02.03.00"));
}

TEST_F(PostTest, FailuresAndErrorReplies) {
    StatEvent event{"Backup", "", common::App().CfgPath, "V02.03.00"};
    testsupport::RawHttpServer refusing(Reply("{\"result\":\"error\"}"));
    // The reply has status 200; the error result in its body is what makes this a failure.
    EXPECT_EQ(PostStatistics("/s", event, "http://127.0.0.1:" + std::to_string(refusing.Port())), kPostReplyError);
    EXPECT_EQ(PostStatistics("/s", event, "http://127.0.0.1:" + std::to_string(testsupport::UnusedPort())), kPostFailed);
    EXPECT_EQ(PostStatistics("", event, ""), kPostFailed);  // empty settings
}

TEST_F(PostTest, SendStatEventPostsOnItsOwnThread) {
    testsupport::RawHttpServer server(Reply("ok"));
    testsupport::WriteFile(common::App().CfgPath, "[URL]\r\nStatisticServer=http://127.0.0.1:" +
                                                     std::to_string(server.Port()) + "\r\nStatisticAPI=/stat\r\n");
    EXPECT_EQ(SendStatEvent("ViewAppStore"), 0);
    // The call returns before the request has arrived, so the test has to wait for it.
    testsupport::WaitUntil([&] { return !server.Requests().empty(); }, 5000);
    ASSERT_EQ(server.Requests().size(), 1u);
    EXPECT_NE(server.Requests()[0].find("\"a\":\"ViewAppStore\""), std::string::npos);
}

// At exit a send stuck on a server that never answers gives up instead of keeping the
// process inside the network library.
TEST_F(PostTest, FinishingAbortsASendThatHangs) {
    int port = 0;
    const platform::UniqueFd silent = platform::ListenOnLoopback(&port);  // accepts, never answers
    ASSERT_TRUE(silent.Valid());
    testsupport::WriteFile(common::App().CfgPath, "[URL]\r\nStatisticServer=http://127.0.0.1:" + std::to_string(port) +
                                                     "\r\nStatisticAPI=/stat\r\n");
    EXPECT_EQ(SendStatEvent("Backup"), 0);
    // The system completes the connection without an accept call, and the listening socket then
    // polls readable. Finishing before that point would not test a send that hangs.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        pollfd pending{silent.Get(), POLLIN, 0};
        return ::poll(&pending, 1, 0) == 1;  // the send has connected and waits for the reply
    }));
    EXPECT_TRUE(FinishStatEvents(10000));
    EXPECT_TRUE(FinishStatEvents(0));  // nothing left
}

}  // namespace
