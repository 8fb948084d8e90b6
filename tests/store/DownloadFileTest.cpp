#include "download/DownloadFile.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <thread>
#include <vector>

#include "download/DownloadTask.h"
#include "platform/UniqueFd.h"
#include "tests/support/DiagnosticsCapture.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/PartialDownload.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tools/storeserver/StoreServer.h"

namespace {

using storeserver::Fault;
using download::DownloadOutcome;

constexpr const char* kPlainHeaders = "Accept: */*\r\nUser-Agent:  Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n";

// A loopback store server, no proxy from the environment, a download folder.
class DownloadFileTest : public ::testing::Test {
protected:
    DownloadOutcome Fetch(const std::string& url, const std::string& path, std::vector<std::pair<int, std::int64_t>>* notices = nullptr) {
        std::function<void(int, std::int64_t)> notify;
        if (notices) notify = [notices](int code, std::int64_t value) { notices->emplace_back(code, value); };
        return download::DownloadFile(url, path, [this] { return stop.load(); }, notify);
    }

    testsupport::ScopedEnv noProxy{"http_proxy", ""}, noProxyUpper{"HTTP_PROXY", ""}, noAll{"ALL_PROXY", ""};
    storeserver::StoreServer server;
    testsupport::TempFolder folder;
    std::atomic<bool> stop{false};
};

// Every fault, on a fresh transfer and on one resumed from a side file: the finished file is
// the resource byte for byte, the side file is gone, the first request resumes from its length.
TEST_F(DownloadFileTest, EveryFaultEndsInTheExactFile) {
    const Fault faults[] = {{Fault::ResetAfter, 1000},  {Fault::CloseAfter, 70000},   {Fault::IgnoreRange},
                            {Fault::OtherOffset, 100},   {Fault::Status, 0, 503},      {Fault::Status, 0, 404},
                            {Fault::LengthTooLarge, 500}, {Fault::LengthTooSmall, 500}, {Fault::NoLength},
                            {Fault::Chunked},            {Fault::Slow, 4 << 20},       {Fault::Stall, 5000},
                            {Fault::Redirect}};
    constexpr std::int64_t kSize = 300 * 1024 + 17;
    int index = 0;
    for (const Fault& fault : faults) {
        for (const bool resumed : {false, true}) {
            // A 200 that announces less than it sends cannot be told from a whole reply.
            if (fault.kind == Fault::LengthTooSmall && !resumed) continue;
            ++index;
            const std::string name = "/p" + std::to_string(index) + ".apk";
            const std::string content = storeserver::GeneratedResource(index, kSize);
            server.AddGenerated(name, kSize, index);
            const std::string url = server.Url(name), path = folder / ("p" + std::to_string(index) + ".apk");
            const std::int64_t kept = resumed ? kSize / 3 : 0;
            if (resumed) {
                ASSERT_TRUE(testsupport::LeavePartialDownload(server, url, path, kept)) << index;
            }
            const std::size_t before = server.RequestHeads().size();
            server.QueueFault(fault);
            const std::string what = std::string(storeserver::FaultName(fault.kind)) + (resumed ? " resumed" : " fresh");
            ASSERT_EQ(Fetch(url, path), DownloadOutcome::Complete) << what;
            EXPECT_TRUE(testsupport::ReadFile(path) == content) << what;
            EXPECT_FALSE(std::filesystem::exists(download::SideFilePath(url, path))) << what;
            const std::string head = server.RequestHeads().at(before);
            const std::string expected = kPlainHeaders + (resumed ? "Range: bytes=" + std::to_string(kept) + "-\r\nIf-Range: \"" : std::string());
            EXPECT_NE(head.find("\r\n" + expected), std::string::npos) << what << "\n" << head;
        }
    }
}

// A resume continues only the resource the side file holds the start of. Replaced on the
// server (same size, or another): If-Range gets the whole new one. A server that sends a part
// of another resource anyway (new validators): the held bytes are dropped and the download
// starts again. Either way the file is one resource, never the start of one and the rest of
// another.
TEST_F(DownloadFileTest, AResumeNeverSplicesTwoResources) {
    struct Case {
        const char* what;
        std::int64_t new_size;  // 0: not replaced
        bool lying_part;
    } cases[] = {{"replaced, same size", 200000, false}, {"replaced, larger", 250000, false}, {"a part of another", 0, true}};
    int index = 0;
    for (const auto& c : cases) {
        ++index;
        const std::string name = "/r" + std::to_string(index) + ".apk";
        server.AddGenerated(name, 200000, 100 + index);
        const std::string url = server.Url(name), path = folder / ("r" + std::to_string(index) + ".apk");
        ASSERT_TRUE(testsupport::LeavePartialDownload(server, url, path, 80000)) << c.what;
        std::string expected = storeserver::GeneratedResource(100 + index, 200000);
        if (c.new_size) {
            server.AddGenerated(name, c.new_size, 200 + index);
            expected = storeserver::GeneratedResource(200 + index, c.new_size);
        }
        if (c.lying_part) server.QueueFault({Fault::Changed});
        ASSERT_EQ(Fetch(url, path), DownloadOutcome::Complete) << c.what;
        EXPECT_TRUE(testsupport::ReadFile(path) == expected) << c.what;
    }
}

// From a server that names its resources by length alone, a resume first fetches the last
// 64 KiB held again: the same bytes continue the file; a file of the same length put in its
// place between the runs starts the download again rather than join the two. Held bytes
// shorter than the overlap are all compared.
TEST_F(DownloadFileTest, AResumeWithoutValidatorsComparesAnOverlap) {
    server.SendValidators(false);
    constexpr std::int64_t kSize = 200000;
    struct Case {
        const char* what;
        std::int64_t kept;
        bool swapped;
        std::int64_t range_from;
    } cases[] = {{"the same file", 80000, false, 80000 - 65536},
                 {"swapped, same size", 80000, true, 80000 - 65536},
                 {"swapped, less held than the overlap", 30000, true, 0}};
    int index = 0;
    for (const auto& c : cases) {
        ++index;
        const std::string name = "/v" + std::to_string(index) + ".apk";
        server.AddGenerated(name, kSize, 300 + index);
        const std::string url = server.Url(name), path = folder / ("v" + std::to_string(index) + ".apk");
        ASSERT_TRUE(testsupport::LeavePartialDownload(server, url, path, c.kept)) << c.what;
        const std::uint64_t seed = c.swapped ? 400 + index : 300 + index;
        if (c.swapped) server.AddGenerated(name, kSize, seed);
        const std::size_t before = server.RequestHeads().size();
        ASSERT_EQ(Fetch(url, path), DownloadOutcome::Complete) << c.what;
        EXPECT_TRUE(testsupport::ReadFile(path) == storeserver::GeneratedResource(seed, kSize)) << c.what;
        const std::string head = server.RequestHeads().at(before);
        EXPECT_NE(head.find("Range: bytes=" + std::to_string(c.range_from) + "-\r\n"), std::string::npos) << c.what << "\n" << head;
        EXPECT_EQ(head.find("If-Range"), std::string::npos) << c.what;
    }
}

// A connection that takes a second to come up (the server's queue is full, so the first SYN
// is dropped and sent again a second later, as on a lossy or distant link): one attempt waits
// for it instead of giving up after a few hundred milliseconds.
TEST_F(DownloadFileTest, ASlowConnectionIsWaitedFor) {
    const platform::UniqueFd listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener.Get(), 0), 0);
    ASSERT_EQ(::getsockname(listener.Get(), reinterpret_cast<sockaddr*>(&address), &length), 0);
    const platform::UniqueFd filler(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    ASSERT_EQ(::connect(filler.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);  // the queue is full
    std::thread slow_server([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(400));
        ::close(::accept(listener.Get(), nullptr, nullptr));  // room again, for the SYN sent anew
        const platform::UniqueFd client(::accept4(listener.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        char head[4096];
        if (::recv(client.Get(), head, sizeof head, 0) <= 0) return;
        const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nConnection: close\r\n\r\nhello";
        ::send(client.Get(), reply.data(), reply.size(), MSG_NOSIGNAL);
    });
    download::DownloadTimings once;
    once.maxAttempts = 1;
    const std::string url = "http://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/slow.apk";
    const DownloadOutcome outcome = download::DownloadFile(url, folder / "slow.apk", [] { return false; }, {}, once);
    slow_server.join();
    ASSERT_EQ(outcome, DownloadOutcome::Complete);
    EXPECT_EQ(testsupport::ReadFile(folder / "slow.apk"), "hello");
}

// A link planted where the side file goes (a download folder others can write) is never
// followed: the file it names stays as it was, and nothing is written.
TEST_F(DownloadFileTest, APlantedLinkIsNotFollowed) {
    server.AddGenerated("/link.apk", 5000, 8);
    const std::string url = server.Url("/link.apk"), path = folder / "link.apk";
    const std::string victim = folder / "victim.txt";
    testsupport::WriteFile(victim, "the user's own file");
    std::filesystem::create_symlink(victim, download::SideFilePath(url, path));
    EXPECT_EQ(Fetch(url, path), DownloadOutcome::WriteFailed);
    EXPECT_EQ(testsupport::ReadFile(victim), "the user's own file");
    EXPECT_FALSE(std::filesystem::exists(path));
}

// A server that keeps failing, with an error page or with a head and then nothing: each
// failure is one request (a reply that broke off after its head is no connection failure to
// try again at once), the pauses between them grow, and after maxFailures in a row the
// download is given up (Failed) with its side file kept.
TEST_F(DownloadFileTest, AServerThatKeepsFailingIsGivenUp) {
    const Fault faults[] = {{Fault::Status, 0, 503}, {Fault::CloseAfter, 0}};
    int index = 0;
    for (const Fault& fault : faults) {
        const std::string name = "/f" + std::to_string(++index) + ".apk";
        server.AddGenerated(name, 5000, 60 + index);
        for (int i = 0; i < 4; ++i) server.QueueFault(fault);  // a fifth request would succeed
        download::DownloadTimings timings;
        timings.firstRetryPauseMs = 10;
        timings.longestRetryPauseMs = 40;
        timings.maxFailures = 4;
        const int before = server.Requests();
        EXPECT_EQ(download::DownloadFile(server.Url(name), folder / name.substr(1), [] { return false; }, {}, timings), DownloadOutcome::Failed)
            << storeserver::FaultName(fault.kind);
        EXPECT_EQ(server.Requests() - before, 4) << storeserver::FaultName(fault.kind);
    }
}

// A server that sends a little and then stalls, again and again, brings bytes every time, so no
// count of fruitless attempts ends it: the time budget does, and the bytes had stay for a
// resume.
TEST_F(DownloadFileTest, AttemptsThatKeepFailingEndWithTheirBudget) {
    server.AddGenerated("/s.apk", 10 << 20, 70);
    for (int i = 0; i < 200; ++i) server.QueueFault({Fault::Stall, 4096});
    download::DownloadTimings timings;
    timings.stallTimeoutMs = 100;
    timings.firstRetryPauseMs = 10;
    timings.longestRetryPauseMs = 20;
    timings.failingBudgetMs = 1500;
    std::atomic<bool> guard{false};  // ends the transfer should the budget not
    auto guardian = std::async(std::launch::async, [&] {
        for (int waited = 0; waited < 20000 && !guard; waited += 50) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        guard = true;
    });
    const int before = server.Requests();
    const std::string path = folder / "s.apk";
    EXPECT_EQ(download::DownloadFile(server.Url("/s.apk"), path, [&] { return guard.load(); }, {}, timings), DownloadOutcome::Failed);
    guard = true;
    guardian.wait();
    EXPECT_GE(server.Requests() - before, 3);
    EXPECT_GT(std::filesystem::file_size(download::SideFilePath(server.Url("/s.apk"), path)), 4096u);
}

// Past the ceiling a download ends as TooLarge and nothing of it stays: a reply that announces
// more is not written at all, a body without a length (chunked, or ended by the connection) is
// cut where it passes the ceiling.
TEST_F(DownloadFileTest, NothingPastTheCeilingIsKept) {
    const Fault faults[] = {{Fault::None}, {Fault::Chunked}, {Fault::NoLength}, {Fault::IgnoreRange}};
    int index = 0;
    for (const Fault& fault : faults) {
        const std::string name = "/big" + std::to_string(++index) + ".apk";
        server.AddGenerated(name, 1 << 20, 70 + index);
        server.QueueFault(fault);
        download::DownloadTimings timings;
        timings.maxBytes = 64 * 1024;
        const std::string path = folder / name.substr(1);
        EXPECT_EQ(download::DownloadFile(server.Url(name), path, [] { return false; }, {}, timings), DownloadOutcome::TooLarge)
            << storeserver::FaultName(fault.kind);
        EXPECT_FALSE(std::filesystem::exists(path)) << storeserver::FaultName(fault.kind);
        EXPECT_FALSE(std::filesystem::exists(download::SideFilePath(server.Url(name), path))) << storeserver::FaultName(fault.kind);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.Path()), std::filesystem::directory_iterator()), 0)
            << storeserver::FaultName(fault.kind);
    }
    // At the ceiling exactly, it is whole.
    server.AddGenerated("/fits.apk", 64 * 1024, 80);
    download::DownloadTimings timings;
    timings.maxBytes = 64 * 1024;
    EXPECT_EQ(download::DownloadFile(server.Url("/fits.apk"), folder / "fits.apk", [] { return false; }, {}, timings), DownloadOutcome::Complete);
}

// The updater's download sends its own headers (one blank after "User-Agent:").
TEST_F(DownloadFileTest, TheUpdatersHeaders) {
    server.AddGenerated("/setup", 1000, 3);
    ASSERT_EQ(download::DownloadFile(server.Url("/setup"), folder / "setup", [] { return false; }, {}, {}, download::kUpdateDownloadHeaders),
              DownloadOutcome::Complete);
    EXPECT_NE(server.RequestHeads().back().find("\r\nAccept: */*\r\nUser-Agent: Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)\r\n"),
              std::string::npos);
}

TEST_F(DownloadFileTest, NoticesInOrderWithTheFinalFigures) {
    constexpr std::int64_t kSize = 200000;
    server.AddGenerated("/n.apk", kSize, 7);
    std::vector<std::pair<int, std::int64_t>> notices;
    ASSERT_EQ(Fetch(server.Url("/n.apk"), folder / "n.apk", &notices), DownloadOutcome::Complete);
    ASSERT_GE(notices.size(), 4u);
    EXPECT_EQ(notices[0], std::make_pair(int{download::DLN_CONNECTED}, std::int64_t{0}));
    EXPECT_EQ(notices[1], std::make_pair(int{download::DLN_TOTAL_SIZE}, kSize));
    for (std::size_t i = 2; i < notices.size(); i += 2) {
        EXPECT_EQ(notices[i].first, download::DLN_PROGRESS);
        EXPECT_EQ(notices[i + 1].first, download::DLN_SPEED);
    }
    EXPECT_EQ(notices[notices.size() - 2].second, kSize);
}

// The side file already holds everything: a 416 naming that size completes; an empty
// resource gives an empty file.
TEST_F(DownloadFileTest, NothingLeftToFetch) {
    server.AddGenerated("/whole.apk", 5000, 3);
    const std::string url = server.Url("/whole.apk"), path = folder / "whole.apk";
    ASSERT_TRUE(testsupport::LeavePartialDownload(server, url, path, 4999));
    const std::string side = download::SideFilePath(url, path);
    testsupport::WriteFile(side, testsupport::ReadFile(side) + storeserver::GeneratedResource(3, 5000).substr(4999));
    EXPECT_EQ(Fetch(url, path), DownloadOutcome::Complete);
    EXPECT_EQ(testsupport::ReadFile(path), storeserver::GeneratedResource(3, 5000));
    EXPECT_NE(server.RequestHeads().back().find("Range: bytes=5000-"), std::string::npos);

    server.AddGenerated("/empty.apk", 0, 0);
    server.QueueFault({Fault::NoLength});
    EXPECT_EQ(Fetch(server.Url("/empty.apk"), folder / "empty.apk"), DownloadOutcome::Complete);
    EXPECT_TRUE(std::filesystem::exists(folder / "empty.apk"));
    EXPECT_EQ(std::filesystem::file_size(folder / "empty.apk"), 0u);
}

// A stalled server or one that always fails: a stop ends the transfer (bounded here, never
// timed), the side file stays, and failures are retried after growing pauses, not at once.
TEST_F(DownloadFileTest, StopsOnAStallAndRetriesWithoutABusyLoop) {
    server.AddGenerated("/stall.apk", 100000, 1);
    server.QueueFault({Fault::Stall, 30000});
    const std::string url = server.Url("/stall.apk"), path = folder / "stall.apk";
    auto transfer = std::async(std::launch::async, [&] { return Fetch(url, path); });
    EXPECT_TRUE(testsupport::WaitUntil([&] { return server.Requests() != 0; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    stop = true;
    ASSERT_EQ(transfer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_EQ(transfer.get(), DownloadOutcome::Incomplete);
    EXPECT_EQ(std::filesystem::file_size(download::SideFilePath(url, path)), 30000u);

    stop = false;
    for (int i = 0; i < 1000; ++i) server.QueueFault({Fault::Status, 0, 503});
    const int before = server.Requests();
    transfer = std::async(std::launch::async, [&] { return Fetch(url, path); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    stop = true;
    ASSERT_EQ(transfer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    EXPECT_LT(server.Requests() - before, 15);  // 50, 100, 200 ... ms apart
    EXPECT_EQ(std::filesystem::file_size(download::SideFilePath(url, path)), 30000u);  // an error page is never written
}

// One writer per side file; two URLs never share one.
TEST_F(DownloadFileTest, SideFilesBelongToOneUrlAndOneWriter) {
    const std::string path = folder / "download";
    EXPECT_NE(download::SideFilePath("http://h/download?id=1", path), download::SideFilePath("http://h/download?id=2", path));
    server.AddGenerated("/slow.apk", 100000, 2);
    server.QueueFault({Fault::Stall, 1000});
    const std::string url = server.Url("/slow.apk");
    auto first = std::async(std::launch::async, [&] { return Fetch(url, folder / "slow.apk"); });
    EXPECT_TRUE(testsupport::WaitUntil([&] { return server.Requests() != 0; }));
    EXPECT_EQ(Fetch(url, folder / "slow.apk"), DownloadOutcome::WriteFailed);
    stop = true;
    first.get();
}

// A full disk (a file size limit here): the write error is reported, the side file keeps what
// was written, and the transfer resumes from there once the limit is gone.
TEST_F(DownloadFileTest, AWriteErrorKeepsTheSideFileForTheResume) {
    constexpr std::int64_t kSize = 400000;
    server.AddGenerated("/big.apk", kSize, 9);
    const std::string url = server.Url("/big.apk"), path = folder / "big.apk";
    testsupport::DiagnosticsCapture diagnostics;
    testsupport::FileSizeLimit full(100000);
    const DownloadOutcome outcome = Fetch(url, path);
    full.Lift();
    EXPECT_EQ(outcome, DownloadOutcome::WriteFailed);
    EXPECT_NE(diagnostics.Text().find("Write file to disk error.\n"), std::string::npos);
    EXPECT_EQ(std::filesystem::file_size(download::SideFilePath(url, path)), 100000u);
    EXPECT_EQ(Fetch(url, path), DownloadOutcome::Complete);
    EXPECT_TRUE(testsupport::ReadFile(path) == storeserver::GeneratedResource(9, kSize));
    EXPECT_NE(server.RequestHeads().back().find("Range: bytes=100000-"), std::string::npos);
}

TEST(DownloadFileNames, HostileSegmentsStayOneName) {
    const std::pair<const char*, const char*> cases[] = {
        {"http://h/a/b.apk?x=1/y", "b.apk"},  {"http://h/a.apk#frag", "a.apk"}, {"noslash.apk", "noslash.apk"},
        {"http://h/..", "download"},           {"http://h/.", "download"},       {"http://h/", "download"},
        {"http://h/a%2F..\\..\\x", "a%2F.._.._x"}, {"http://h/tab\there", "tab_here"}, {"http://h/游戏.apk", "游戏.apk"},
    };
    for (const auto& [url, name] : cases) EXPECT_EQ(download::DownloadFileName(url), name) << url;
    const std::string long_name = download::DownloadFileName("http://h/" + std::string(300, 'x') + "游");
    EXPECT_EQ(long_name.size(), download::kMaxDownloadNameBytes);
    EXPECT_EQ(download::TaggedFileName("a.apk", "u"), "a-" + download::UrlTag("u") + ".apk");
    EXPECT_NE(download::UrlTag("http://h/download?id=1"), download::UrlTag("http://h/download?id=2"));
}

}  // namespace
