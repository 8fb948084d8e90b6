#include "updater/RefresherDlg.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <QTimer>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/support/Loopback.h"
#include "tests/support/PartialDownload.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tools/storeserver/SampleUpdate.h"
#include "tools/storeserver/StoreServer.h"
#include "uitoolkit/SkinImages.h"
#include "updater/PackageCheck.h"
#include "updater/RefresherTexts.h"
#include "updater/ScriptRun.h"
#include "updater/UpdateSignature.h"

namespace {

using updater::CRefresherDlg;

constexpr std::int64_t kPackageSize = 300000;
constexpr const char* kOffered = "2.4.0";  // the version the user agreed to

class RefresherDlgTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH));
        server.AddGenerated("/setup", kPackageSize, 11);
        testsupport::WriteFile(folder / "expected", storeserver::GeneratedResource(11, kPackageSize));
        digest = *updater::FileSha256(folder / "expected");
        std::filesystem::copy_file(std::string(PROGRAM_DIR) + "/" + updater::kUpdateKeyFile, dir / updater::kUpdateKeyFile);
        updater::OverrideScriptRunnerPath(std::string(PROGRAM_DIR) + "/" + updater::kScriptRunnerName);
        testsupport::WriteFile(dir / "version.cfg", "swName = 'Ruroz'\n");
    }
    void TearDown() override { uitoolkit::CloseSkinLibrary(); }

    // Runs the window with this setup script until `done` holds (then its button is pressed)
    // or the script had its time; gives the window's result.
    int Run(const std::string& script, CRefresherDlg& window, const std::function<bool()>& done) {
        testsupport::WriteFile(dir / "UpdateSelf_setup.ulf", script);
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (window.InModalLoop() && done()) gui::PostMessage(&window, platform::WM_COMMAND, 1, 0);
        });
        driver.start(10);
        return window.DoModal();
    }
    std::unique_ptr<CRefresherDlg> Window(int script_limit_ms = updater::kSetupLimitMs) {
        return std::make_unique<CRefresherDlg>("Title", kOffered, dir.Path() + "/", dir.Path() + "/",
                                               [](int number) { return "text " + std::to_string(number); }, download::DownloadTimings{},
                                               script_limit_ms);
    }
    // Names a package as the sample script does: its address, digest, size and an expiry an
    // hour from now, signed with the update key for `version`; `change` alters what is signed.
    std::string Script(const std::string& url, const std::string& sha256, const std::string& version = kOffered,
                       const std::string& key = storeserver::SampleUpdateKeyPath(),
                       const std::function<void(updater::SignedPackage&)>& change = {}) {
        updater::SignedPackage package{sha256, version, url, kPackageSize, std::time(nullptr) + 3600};
        if (change) change(package);
        return "GetPackageURL('" + url + "', '" + sha256 + "', '" + storeserver::SignPackage(key, package) + "', '" +
               std::to_string(package.size) + "', '" + std::to_string(package.expires) + "')\n";
    }
    int Requests() const { return static_cast<int>(server.RequestHeads().size()); }

    testsupport::ScopedEnv noProxy{"http_proxy", ""}, noAll{"ALL_PROXY", ""};
    testsupport::TempFolder dir, folder;
    storeserver::StoreServer server;
    std::string digest;
};

// The named package downloads, passes its check and leaves the window complete.
TEST_F(RefresherDlgTest, AVerifiedPackageCompletes) {
    auto window = Window();
    EXPECT_EQ(Run(Script(server.Url("/setup"), digest), *window, [&] { return window->Complete(); }), 1);
    EXPECT_TRUE(window->Complete());
    EXPECT_EQ(window->StatusText(), "已经下载完成，关闭窗口开始安装程序。");
    EXPECT_EQ(window->ProgressPosition(), 100);
    EXPECT_EQ(updater::FileSha256(window->InstallerPath()), digest);
    EXPECT_EQ(window->InstallerPath(), dir.Path() + "/installer/setup");
}

// Nothing is started or kept unless it is verified, and the status says why.
TEST_F(RefresherDlgTest, UnverifiedPackagesAreRefused) {
    struct Case {
        std::string script;
        std::string status;
        bool requested;
        bool folderBlocked = false;  // a file where the installer folder belongs
        bool keyMissing = false;
    };
    std::string wrong = digest;
    wrong[0] = wrong[0] == 'a' ? 'b' : 'a';
    const std::string notHttp = "安装包地址不是 http 或 https 地址，不会下载。";
    const std::string unsigned_ = "安装包没有软件发布者的有效签名，无法确认其来源，不会下载。";
    // A key that is not the publisher's: what anyone on the way could sign with.
    const std::string strangerKey = folder / "stranger.pem";
    ASSERT_EQ(std::system(("openssl genpkey -algorithm ed25519 -out " + strangerKey + " 2>/dev/null").c_str()), 0);
    const std::vector<Case> cases = {
        {Script(server.Url("/setup"), wrong), "安装包校验失败，已删除下载的文件。", true},
        {"GetPackageURL('" + server.Url("/setup") + "')\n", "安装包没有提供校验值，无法确认其来源，不会下载。", false},
        {Script("ftp://127.0.0.1/setup", digest), notHttp, false},
        {Script("", digest), notHttp, false},
        {"GetPackageURL({}, '" + digest + "')\n", notHttp, false},
        {Script(server.Url("/setup"), digest), "无法写入安装包，请检查数据文件夹的权限。", false, true},
        {"GetPackageURL('" + server.Url("/setup") + "', '" + digest + "')\n", unsigned_, false},
        {Script(server.Url("/setup"), digest, "2.3.9"), unsigned_, false},
        {Script(server.Url("/setup"), digest, kOffered, strangerKey), unsigned_, false},
        // The signature is of another address than the one named.
        {Script(server.Url("/setup"), digest, kOffered, storeserver::SampleUpdateKeyPath(), [&](auto& p) { p.url = server.Url("/other"); }),
         unsigned_, false},
        // An announcement signed long ago is not replayed.
        {Script(server.Url("/setup"), digest, kOffered, storeserver::SampleUpdateKeyPath(), [](auto& p) { p.expires = std::time(nullptr) - 60; }),
         "更新公告已过期，无法确认它仍是最新版本，不会下载。", false},
        // A server sending more than the signed size is cut off there: nothing of it stays.
        {Script(server.Url("/setup"), digest, kOffered, storeserver::SampleUpdateKeyPath(), [](auto& p) { p.size = kPackageSize / 2; }),
         "安装包校验失败，已删除下载的文件。", true},
        {Script(server.Url("/setup"), digest), unsigned_, false, false, true},
    };
    for (const Case& c : cases) {
        const int before = Requests();
        std::filesystem::remove_all(dir / "installer");
        if (c.folderBlocked) testsupport::WriteFile(dir / "installer", "not a folder");
        if (c.keyMissing) std::filesystem::rename(dir / updater::kUpdateKeyFile, dir / "key.off");
        auto window = Window();
        Run(c.script, *window, [&] { return window->StatusText() == c.status; });
        EXPECT_EQ(window->StatusText(), c.status) << c.script;
        EXPECT_FALSE(window->Complete());
        EXPECT_FALSE(std::filesystem::exists(window->InstallerPath()));
        EXPECT_EQ(Requests() > before, c.requested) << c.script;
        if (c.keyMissing) std::filesystem::rename(dir / "key.off", dir / updater::kUpdateKeyFile);
    }
}

// The installer folder is ours alone: one an earlier version left open is closed, one of
// another account is not written to.
TEST_F(RefresherDlgTest, TheInstallerFolderIsPrivate) {
    std::filesystem::create_directories(dir / "installer");
    ::chmod((dir / "installer").c_str(), 0755);
    auto window = Window();
    Run(Script(server.Url("/setup"), digest), *window, [&] { return window->Complete(); });
    EXPECT_TRUE(window->Complete());
    struct stat st {};
    ASSERT_EQ(::stat((dir / "installer").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    if (::geteuid() != 0) return;  // only root can hand the folder to another account
    std::filesystem::remove_all(dir / "installer");
    std::filesystem::create_directories(dir / "installer");
    ASSERT_EQ(::chown((dir / "installer").c_str(), 65534, 65534), 0);
    const int before = Requests();
    auto refused = Window();
    Run(Script(server.Url("/setup"), digest), *refused, [&] { return refused->StatusText() == "无法写入安装包，请检查数据文件夹的权限。"; });
    EXPECT_EQ(refused->StatusText(), "无法写入安装包，请检查数据文件夹的权限。");
    EXPECT_EQ(Requests(), before);
}

// A call that names no package (nothing, a number, empty text) leaves the one package slot to
// a later call that does.
TEST_F(RefresherDlgTest, ACallNamingNoPackageLeavesTheSlot) {
    auto window = Window();
    QElapsedTimer clock;
    clock.start();
    Run("GetPackageURL()\nGetPackageURL(42)\nGetPackageURL('')\n" + Script(server.Url("/setup"), digest), *window,
        [&] { return window->Complete() || clock.elapsed() > 10000; });
    EXPECT_TRUE(window->Complete());
    EXPECT_EQ(updater::FileSha256(window->InstallerPath()), digest);
}

// A stale side file of another package is never glued to this one: left by an earlier
// package at the same address, its resume names that package (If-Range) and gets the whole
// new one; one that names nothing is not resumed at all.
TEST_F(RefresherDlgTest, AStaleSideFileIsFetchedAgain) {
    std::filesystem::create_directories(dir / "installer");
    const std::string side = download::SideFilePath(server.Url("/setup"), dir / "installer/setup");
    for (const bool named : {true, false}) {
        std::filesystem::remove(dir / "installer/setup");
        if (named) {
            server.AddGenerated("/setup", kPackageSize, 12);  // the earlier package
            ASSERT_TRUE(testsupport::LeavePartialDownload(server, server.Url("/setup"), dir / "installer/setup", 1000,
                                                          download::kUpdateDownloadHeaders));
            server.AddGenerated("/setup", kPackageSize, 11);
        } else {
            testsupport::WriteFile(side, std::string(1000, 'x'));
        }
        const std::size_t before = server.RequestHeads().size();
        auto window = Window();
        Run(Script(server.Url("/setup"), digest), *window, [&] { return window->Complete(); });
        EXPECT_TRUE(window->Complete()) << named;
        EXPECT_EQ(updater::FileSha256(window->InstallerPath()), digest) << named;
        const auto heads = server.RequestHeads();
        ASSERT_EQ(heads.size(), before + 1) << named;
        EXPECT_EQ(heads[before].find("Range:") != std::string::npos, named) << heads[before];
        EXPECT_EQ(heads[before].find("If-Range:") != std::string::npos, named) << heads[before];
    }
}

// A side file of the package resumes with a range request, the size shown is the whole
// package's, and the result is verified.
TEST_F(RefresherDlgTest, APartialPackageResumes) {
    constexpr std::int64_t kHave = 120000;
    std::filesystem::create_directories(dir / "installer");
    ASSERT_TRUE(testsupport::LeavePartialDownload(server, server.Url("/setup"), dir / "installer/setup", kHave, download::kUpdateDownloadHeaders));
    const std::size_t before = server.RequestHeads().size();
    server.SetBytesPerSecond(200000);
    auto window = Window();
    std::vector<std::string> statuses;
    Run(Script(server.Url("/setup"), digest), *window, [&] {
        if (statuses.empty() || statuses.back() != window->StatusText()) statuses.push_back(window->StatusText());
        return window->Complete();
    });
    EXPECT_TRUE(window->Complete());
    const auto heads = server.RequestHeads();
    ASSERT_EQ(heads.size(), before + 1);
    EXPECT_NE(heads[before].find("Range: bytes=120000-"), std::string::npos);
    const std::string whole = updater::PackageSizeText(kPackageSize);
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(), [&](const std::string& s) { return s.find(whole) != std::string::npos; }))
        << whole;
}

// The button during a transfer ends the window at once, keeps the side file for next time
// and leaves nothing to start.
TEST_F(RefresherDlgTest, TheButtonStopsATransfer) {
    server.SetBytesPerSecond(50000);
    auto window = Window();
    EXPECT_EQ(Run(Script(server.Url("/setup"), digest), *window, [&] { return window->ProgressPosition() > 0; }), 1);
    EXPECT_FALSE(window->Complete());
    EXPECT_FALSE(std::filesystem::exists(window->InstallerPath()));
    std::error_code error;
    const auto kept = std::filesystem::file_size(download::SideFilePath(server.Url("/setup"), window->InstallerPath()), error);
    EXPECT_FALSE(error);
    EXPECT_GT(kept, 0u);
    EXPECT_LT(kept, static_cast<std::uintmax_t>(kPackageSize));
}

// The update server's faults: a failed attempt is repeated until the package is whole and
// verified; a server that is down keeps the window waiting until the user ends it.
TEST_F(RefresherDlgTest, ServerFaults) {
    using storeserver::Fault;
    const struct {
        const char* name;
        Fault fault;
        bool partial;  // a side file with the package's first bytes
    } cases[] = {
        {"error status", {Fault::Status, 0, 503}, false},
        {"reset", {Fault::ResetAfter, 100000}, false},
        {"cut body", {Fault::CloseAfter, 100000}, false},
        {"range ignored", {Fault::IgnoreRange}, true},
        {"no length", {Fault::NoLength}, false},
        {"slow", {Fault::Slow, 400000}, false},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(dir / "installer");
        if (c.partial) {
            std::filesystem::create_directories(dir / "installer");
            ASSERT_TRUE(testsupport::LeavePartialDownload(server, server.Url("/setup"), dir / "installer/setup", 1000,
                                                          download::kUpdateDownloadHeaders));
        }
        server.QueueFault(c.fault);
        auto window = Window();
        Run(Script(server.Url("/setup"), digest), *window, [&] { return window->Complete(); });
        EXPECT_TRUE(window->Complete()) << c.name;
        EXPECT_EQ(updater::FileSha256(window->InstallerPath()), digest) << c.name;
    }

    auto waiting = Window();
    const std::string down = "http://127.0.0.1:" + std::to_string(testsupport::UnusedPort()) + "/setup";
    int ticks = 0;
    EXPECT_EQ(Run(Script(down, digest), *waiting, [&] { return ++ticks > 50; }), 1);
    EXPECT_FALSE(waiting->Complete());
    EXPECT_EQ(waiting->StatusText(), "正在开始下载安装更新包，请稍候...");
}

// A tiny package completes (its percent counts bytes); a second package named while the
// first downloads is ignored.
TEST_F(RefresherDlgTest, ATinyPackageAndASecondName) {
    server.AddGenerated("/tiny", 50, 5);
    testsupport::WriteFile(folder / "tiny", storeserver::GeneratedResource(5, 50));
    const std::string tiny = *updater::FileSha256(folder / "tiny");
    auto window = Window();
    Run(Script(server.Url("/tiny"), tiny) + Script(server.Url("/setup"), digest), *window, [&] { return window->Complete(); });
    EXPECT_TRUE(window->Complete());
    EXPECT_EQ(window->ProgressPosition(), 100);
    EXPECT_EQ(updater::FileSha256(window->InstallerPath()), tiny);
    const auto heads = server.RequestHeads();
    ASSERT_EQ(heads.size(), 1u);
    EXPECT_EQ(heads[0].rfind("GET /tiny", 0), 0u);
}

// No package: the progress goes, texts 5 and 0 show. A script that never ends (and escapes
// any hook) is ended when the window closes, and at its limit the window says so.
TEST_F(RefresherDlgTest, NoPackageAndScriptsThatNeverEnd) {
    auto window = Window();
    Run("PromtNoVersion()\n", *window, [&] { return window->StatusText() == "text 5"; });
    EXPECT_EQ(window->ButtonLabel(), "text 0");
    EXPECT_FALSE(window->ProgressShown());

    const std::string looping = "local f = io.open('/proc/self/stat') local me = f:read('*n') f:close() "
                                "local out = io.open('pid', 'w') out:write(me) out:close()\n"
                                "debug.sethook() while true do pcall(function() while true do end end) end\n";
    auto closed = Window();
    Run(looping, *closed, [&] { return std::filesystem::exists(dir / "pid"); });
    closed.reset();
    EXPECT_NE(::kill(std::stoi(testsupport::ReadFile(dir / "pid")), 0), 0) << "the script still runs";

    auto limited = Window(300);
    const std::string timedOut = "查找安装包的更新脚本没有在规定时间内完成，请稍后再试。";
    Run(looping, *limited, [&] { return limited->StatusText() == timedOut; });
    EXPECT_EQ(limited->StatusText(), timedOut);
}

}  // namespace
