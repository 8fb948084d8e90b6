// Refresher from start to end, its windows clicked as a user would, against the sample update
// server, from an installed program folder with a real RiderIruv beside it. The folder's path
// holds "/s" ("setup-prefix"): a program path never asks for the already-current message.
#include "updater/RefresherApp.h"

#include <gtest/gtest.h>

#include <fstream>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <ctime>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/UpdateStamp.h"
#include "platform/NamedMutex.h"
#include "platform/ProgramPaths.h"
#include "platform/WindowEndpoint.h"
#include "platform/WindowMessages.h"
#include "shell/SingleInstance.h"
#include "tests/support/HttpsStoreServer.h"
#include "tests/support/DiagnosticsCapture.h"
#include "tests/support/Loopback.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/ProgramRuns.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tools/storeserver/SampleUpdate.h"
#include "tools/storeserver/StoreServer.h"
#include "updater/RefresherDlg.h"
#include "common/StringTable.h"
#include "updater/RefresherMsg.h"

namespace {

namespace fs = std::filesystem;
using updater::CRefresherDlg;
using updater::CRefresherMsg;

constexpr const char* kRecord = "installer-record.txt";  // what the sample installer writes

// Clicks the centre of the labelled button through Qt's mouse events: a rect from 10 to 30 is hit
// at 20. The ASSERT returns from Click only, so a missing label marks the test failed but its run
// goes on.
void Click(updater::CRefresherFrame& window, const std::string& label) {
    const auto* button = window.ButtonLabelled(label);
    ASSERT_NE(button, nullptr) << label;
    const gui::RECT& rect = button->rect;
    QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2));
}

class RefresherProgramTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"home", "run", "tmp", "sysfs"}) fs::create_directories(root / sub);
        fs::permissions(root / "run", fs::perms::owner_all);
        folder = testsupport::InstallBuild(CMAKE_COMMAND, BUILD_DIR, root / "setup-prefix");
        ASSERT_FALSE(folder.empty());
        // A publisher whose update server has its own authority ships it beside the programs.
        fs::copy_file(TEST_STORE_CA, folder + "store-ca.pem");
        // The sample installer, made large enough to be caught while it downloads.
        testsupport::WriteFile(root / "package", testsupport::ReadFile(SAMPLE_INSTALLER_PATH) + "# " + std::string(300000, 'x') + "\n");
        update = std::make_unique<storeserver::SampleUpdate>(server, root / "package", "2.3.0");
        WriteVersionConfig("updateServer = '" + server.Url("") + "'");
        platform::OverrideProgramDirectory(folder);
        QObject::connect(&driver, &QTimer::timeout, [this] { Drive(); });
        driver.start(20);
    }
    void TearDown() override {
        if (rider) {
            if (!rider->HasEnded()) rider->Terminate();
            testsupport::RunToEnd({folder + "adb", "kill-server"});  // the server this RiderIruv started
        }
    }

    void WriteVersionConfig(const std::string& server_line) {
        testsupport::WriteFile(folder + "version.cfg", "swName = 'Ruroz平板助手'\ncurrentVersion = '2.3.0'\n" + server_line + "\n");
    }
    // Answers Refresher's windows through onPrompt and onDownload while they are up.
    void Drive() {
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (auto* prompt = dynamic_cast<CRefresherMsg*>(widget); prompt && prompt->InModalLoop()) {
                if (shownPrompt != prompt) shown.push_back(prompt->ShownText());
                shownPrompt = prompt;
                if (onPrompt) onPrompt(*prompt);
            }
            if (auto* window = dynamic_cast<CRefresherDlg*>(widget); window && window->InModalLoop()) {
                downloadShown = true;
                if (onDownload) onDownload(*window);
            }
        }
    }
    int Run(const std::vector<std::string>& arguments) {
        shown.clear();
        shownPrompt = nullptr;
        downloadShown = false;
        return updater::RunRefresher(arguments);
    }
    void UpdateWhenAsked() {
        onPrompt = [](CRefresherMsg& prompt) { Click(prompt, "更新"); };
        onDownload = [](CRefresherDlg& window) {
            if (window.Complete()) Click(window, "确定");
        };
    }
    void StartRiderIruv() {
        rider = testsupport::Start({folder + "RiderIruv"});
        ASSERT_TRUE(rider);
        ASSERT_TRUE(platform::WindowEndpointClient::FindWithRetries(common::kMainWindowClass, 300, 100)) << "RiderIruv shows no window";
    }
    std::string Record() const { return testsupport::ReadFile(folder + kRecord); }
    std::string ExpectedRecord() const { return "ran\nargs: \ncwd: " + fs::path(folder).parent_path().string() + "\n"; }

    testsupport::TempFolder root;
    testsupport::ScopedEnv env[10] = {
        {"HOME", root / "home"},
        {"XDG_DATA_HOME", ""},
        {"XDG_RUNTIME_DIR", root / "run"},
        {"TMPDIR", root / "tmp"},
        {"DAVIRA_SYSFS_ROOT", root / "sysfs"},
        {"ANDROID_ADB_SERVER_PORT", std::to_string(testsupport::UnusedPort())},
        {"ADB_LOCAL_TRANSPORT_MAX_PORT", "5554"},
        {"http_proxy", ""},
        {"ALL_PROXY", ""},
        {"QT_QPA_PLATFORM", "offscreen"},
    };
    std::string folder;
    testsupport::HttpsStoreServer server;
    std::unique_ptr<storeserver::SampleUpdate> update;
    std::unique_ptr<platform::ChildProcess> rider;
    QTimer driver;
    // With no callback set a window is left unanswered, and Run would not return if that window
    // came up.
    std::function<void(CRefresherMsg&)> onPrompt;
    std::function<void(CRefresherDlg&)> onDownload;
    std::vector<std::string> shown;  // the message windows' texts
    const CRefresherMsg* shownPrompt = nullptr;
    bool downloadShown = false;
};

// With RiderIruv running: declining, closing the download window early or after completion
// leave RiderIruv running and start nothing; the whole way asks RiderIruv to close, and the
// verified installer runs once, in the updater's folder.
TEST_F(RefresherProgramTest, UpdatingWithRiderIruvRunning) {
    update->Announce("9.9.9");
    ASSERT_TRUE(common::WriteStamp(folder + "timstamp.tmm", std::time(nullptr)));  // no automatic check of its own
    StartRiderIruv();
    const struct {
        const char* name;
        const char* answer;
        std::function<void(CRefresherDlg&)> download;
        std::int64_t rate;
    } cases[] = {
        {"declined", "稍后", nullptr, 0},
        {"closed early",
         "更新",
         [](CRefresherDlg& window) {
             if (window.ProgressPosition() > 0) Click(window, "");
         },
         50000},
        {"closed when complete", "更新",
         [](CRefresherDlg& window) {
             if (window.Complete()) Click(window, "");
         },
         0},
    };
    for (const auto& c : cases) {
        server.SetBytesPerSecond(c.rate);
        onPrompt = [&](CRefresherMsg& prompt) { Click(prompt, c.answer); };
        onDownload = c.download;
        EXPECT_EQ(Run({}), 0) << c.name;
        EXPECT_EQ(shown, std::vector<std::string>{"发现新版本 9.9.9，是否立即更新？\n更新将下载版本 9.9.9 的安装包并关闭正在运行的程序。"}) << c.name;
        EXPECT_EQ(downloadShown, c.download != nullptr) << c.name;
        EXPECT_FALSE(rider->HasEnded()) << c.name;
        EXPECT_FALSE(fs::exists(folder + kRecord)) << c.name;
    }

    // An installer changed after its download fails its check at the start: the user is told,
    // RiderIruv stays, nothing runs.
    server.SetBytesPerSecond(0);
    onPrompt = [](CRefresherMsg& prompt) { Click(prompt, prompt.ShownText().starts_with("发现新版本") ? "更新" : "确定"); };
    onDownload = [](CRefresherDlg& window) {
        if (!window.Complete()) return;
        std::ofstream(window.InstallerPath(), std::ios::app) << "changed";
        Click(window, "确定");
    };
    EXPECT_EQ(Run({}), 0);
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back(), common::LoadString(CRefresherMsg::kInstallerRefusedText));
    EXPECT_FALSE(rider->HasEnded());
    EXPECT_FALSE(fs::exists(folder + kRecord));

    UpdateWhenAsked();
    EXPECT_EQ(Run({}), 0);
    EXPECT_TRUE(rider->Wait(30000)) << "RiderIruv was not asked to close";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Record() == ExpectedRecord(); })) << Record();
    EXPECT_EQ(Record(), ExpectedRecord());
}

// Without RiderIruv the verified installer starts at once.
TEST_F(RefresherProgramTest, WithoutRiderIruvTheInstallerStartsAtOnce) {
    update->Announce("2.4.0");
    UpdateWhenAsked();
    EXPECT_EQ(Run({}), 0);
    EXPECT_TRUE(downloadShown);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return Record() == ExpectedRecord(); })) << Record();
}

// What the check and the start-up find, and what the user then sees.
TEST_F(RefresherProgramTest, StartUpOutcomes) {
    const struct {
        const char* name;
        std::vector<std::string> arguments;
        const char* announced;
        const char* versionConfig;  // replaces the server line
        bool withoutLanguage;
        int exitCode;
        std::vector<std::string> shown;
        const char* line;
    } cases[] = {
        {"current", {}, "2.3.0", nullptr, false, 0, {}, ""},
        {"current, asked", {"/S"}, "2.3.0", nullptr, false, 0, {"当前所安装的软件版本已是最新版。"}, ""},
        {"newer", {}, "2.10.0", nullptr, false, 0, {"发现新版本 2.10.0，是否立即更新？\n更新将下载版本 2.10.0 的安装包并关闭正在运行的程序。"}, ""},
        {"server gone", {"/s"}, "2.4.0", "updateServer = 'http://127.0.0.1:1'", false, 0, {"无法连接更新服务器，请稍后再试。"}, "did not answer"},
        {"server gone, not asked", {}, "2.4.0", "updateServer = 'http://127.0.0.1:1'", false, 0, {}, ""},
        {"version.cfg broken", {"/s"}, "2.4.0", "this is not lua", false, 1, {}, "pcall FAILED"},
        {"no language plug-in", {"/s"}, "2.4.0", nullptr, true, 1, {}, "CRefresherApp LoadPlugin Rivudoze.dll Failed\n"},
    };
    onPrompt = [](CRefresherMsg& prompt) { Click(prompt, prompt.ButtonLabelled("稍后") ? "稍后" : "确定"); };
    for (const auto& c : cases) {
        update->Announce(c.announced);
        WriteVersionConfig(c.versionConfig ? c.versionConfig : "updateServer = '" + server.Url("") + "'");
        if (c.withoutLanguage) fs::rename(folder + "Rivudoze.so", folder + "Rivudoze.off");
        testsupport::DiagnosticsCapture lines;
        EXPECT_EQ(Run(c.arguments), c.exitCode) << c.name;
        EXPECT_EQ(shown, c.shown) << c.name;
        EXPECT_NE(lines.Text().find(c.line), std::string::npos) << c.name << ": " << lines.Text();
        if (c.withoutLanguage) fs::rename(folder + "Rivudoze.off", folder + "Rivudoze.so");
    }
    EXPECT_FALSE(downloadShown);
}

// A second Refresher brings the first one's download window forward and ends; while only
// the message window is up it finds no window to show, gives up and ends.
TEST_F(RefresherProgramTest, ASecondRefresherDefersToTheFirst) {
    update->Announce("2.4.0");
    // Over 300000 bytes at 20000 a second last some 15 seconds, time for a second process to start
    // and end while the download window is up.
    server.SetBytesPerSecond(20000);
    std::unique_ptr<platform::ChildProcess> second;
    // -2 stands for a second Refresher that was never seen to end.
    int promptSecond = -2, downloadSecond = -2;
    bool restored = false;
    int ticksAfterEnd = 0;  // the window is closed after a while if it never comes back
    onPrompt = [&](CRefresherMsg& prompt) {
        // Each tick moves this one step on: start the second process, return until it has ended,
        // then take its exit code and click.
        if (!second) second = testsupport::Start({folder + "Refresher"});
        if (!second->HasEnded()) return;
        promptSecond = testsupport::ExitCodeOf(*second);
        // Emptied so that onDownload starts a second process of its own.
        second.reset();
        Click(prompt, "更新");
    };
    onDownload = [&](CRefresherDlg& window) {
        if (!second) {
            // Minimised first, so that being brought forward can be seen as a change.
            window.showMinimized();
            second = testsupport::Start({folder + "Refresher"});
        }
        if (!second->HasEnded()) return;
        downloadSecond = testsupport::ExitCodeOf(*second);
        restored = !window.isMinimized();
        // 250 ticks of 20 ms are about five seconds.
        if (restored || ++ticksAfterEnd > 250) Click(window, "");
    };
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(promptSecond, 0);
    EXPECT_EQ(downloadSecond, 0);
    EXPECT_TRUE(restored);
}

// RiderIruv's automatic check starts the installed Refresher, which finds the version current
// and ends without a window.
TEST_F(RefresherProgramTest, RiderIruvsAutomaticCheck) {
    update->Announce("2.3.0");
    StartRiderIruv();
    const auto asked = [&] {
        for (const auto& head : server.RequestHeads())
            if (head.rfind("GET /update/latest", 0) == 0) return true;
        return false;
    };
    EXPECT_TRUE(testsupport::WaitUntil(asked, 30000)) << "Refresher never asked the update server";
    EXPECT_TRUE(testsupport::WaitUntil([] { return !platform::NamedMutex::IsHeld(updater::kRefresherMutexName); }, 30000))
        << "Refresher still runs: it shows a window";
    const auto window = platform::WindowEndpointClient::FindWithRetries(common::kMainWindowClass, 5, 100);
    ASSERT_TRUE(window);
    EXPECT_TRUE(window->PostMessage(platform::WM_COMMAND, 1, 0));
    EXPECT_TRUE(rider->Wait(30000));
}

}  // namespace
