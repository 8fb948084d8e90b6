#include "common/UrlFetch.h"

#include <gtest/gtest.h>

#include "tests/support/Loopback.h"
#include "tests/support/RawHttpServer.h"

namespace {

std::string Reply(const std::string& status, const std::string& body) {
    return "HTTP/1.1 " + status + "\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
}

TEST(FetchUrlSmallTest, ReadsAtMost10239BytesWithTheAgentText) {
    testsupport::RawHttpServer server(Reply("200 OK", std::string(20000, 'j')));
    std::string body = "stale";
    EXPECT_EQ(common::FetchUrlSmall(server.Url("/api?id=7"), body), 0);
    EXPECT_EQ(body, std::string(10239, 'j'));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].rfind("GET /api?id=7 HTTP/1.1\r\n", 0), 0u) << requests[0];
    EXPECT_NE(requests[0].find("\r\nUser-Agent:  ZadaZI/1.0 \r\n"), std::string::npos) << requests[0];
    EXPECT_NE(requests[0].find("\r\nCache-Control: no-cache\r\n"), std::string::npos) << requests[0];
}

TEST(FetchUrlSmallTest, AnyAnswerIsRead) {
    testsupport::RawHttpServer server(Reply("404 Not Found", "{\"error\":1}"));
    std::string body;
    EXPECT_EQ(common::FetchUrlSmall(server.Url("/missing"), body), 0);
    EXPECT_EQ(body, "{\"error\":1}");
}

TEST(FetchUrlSmallTest, AnAddressThatCannotBeOpenedGives979) {
    std::string body = "stale";
    const std::string unreachable = "http://127.0.0.1:" + std::to_string(testsupport::UnusedPort()) + "/";
    for (const std::string& url : {unreachable, std::string("file:///etc/passwd"), std::string("not a url")}) {
        EXPECT_EQ(common::FetchUrlSmall(url, body), common::kFetchOpenFailed) << url;
        EXPECT_EQ(body, "");
    }
}

// A secure request is never redirected to plain http; a plain one may be upgraded.
TEST(FetchUrlSmallTest, RedirectsNeverLeaveHttps) {
    struct Case {
        const char* url;
        std::string allowed;
    } cases[] = {{"https://store.example/app", "https"}, {"HTTPS://store.example/", "https"},
                 {"http://store.example/", "http,https"}, {"https", "http,https"}};
    for (const auto& c : cases) EXPECT_EQ(platform::RedirectProtocols(c.url), c.allowed) << c.url;

    // The plain case follows a redirect for real.
    testsupport::RawHttpServer target(Reply("200 OK", "moved here"));
    testsupport::RawHttpServer mover("HTTP/1.1 302 Found\r\nLocation: " + target.Url("/t") +
                                     "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
    std::string body;
    EXPECT_EQ(common::FetchUrlSmall(mover.Url("/m"), body), 0);
    EXPECT_EQ(body, "moved here");
}

}  // namespace
