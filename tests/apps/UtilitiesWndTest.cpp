#include "apps/UtilitiesWnd.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <functional>

#include "common/AppValues.h"
#include "common/DeviceFolderName.h"
#include "common/StringTable.h"
#include "devicelink/AdbPresence.h"
#include "devicelink/TabletRoute.h"
#include "pagebase/AppMessages.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessList.h"
#include "tests/support/Loopback.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/TabletRig.h"
#include "uitoolkit/PopupWindows.h"

namespace {

using apps::CUtilitiesWnd;

// The main window as the tools page sees it: it names the tablet (1134) and keeps the status
// lines it is given and the installed list's reloads it is asked for.
class NamingMainWindow : public gui::Window {
public:
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override {
        if (message == pagebase::kMsgDeviceName) return reinterpret_cast<gui::LRESULT>(&name);
        if (message == pagebase::kMsgStatusText) status_texts.push_back(static_cast<int>(wparam));
        if (message == pagebase::kMsgInstalledListReady) list_reloads.push_back(static_cast<int>(wparam));
        return gui::Window::WindowProc(message, wparam, lparam);
    }
    std::string name = "  SimTab 7  ";
    std::vector<int> status_texts;
    std::vector<int> list_reloads;
};

// Runs `command` while a timer answers the message windows it opens: each text a window shows
// is added to `texts`, and OK is pressed once the window's buttons are enabled.
void AnsweringMessages(std::vector<std::string>& texts, const std::function<void()>& command) {
    QPointer<uitoolkit::CMessageWindow> answered;
    QTimer timer;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        uitoolkit::CMessageWindow* open = uitoolkit::CMessageWindow::Open();
        if (!open || !open->InModalLoop() || open == answered) return;
        if (texts.empty() || texts.back() != open->MessageText()) texts.push_back(open->MessageText());
        if (!open->MessageButtonsEnabled()) return;
        answered = open;
        gui::PostMessage(open, platform::WM_COMMAND, uitoolkit::IDOK, 0);
    });
    timer.start(20);
    command();
}

// An adb client of ours (a child of this test, not another suite's) running with this argument
// ("pull", "start-server").
bool AdbRunning(const std::string& argument) {
    for (const auto& process : platform::ListOwnProcesses()) {
        if (process.name != "adb" || process.parent != platform::CurrentProcessId()) continue;
        const std::string line = testsupport::ReadFile("/proc/" + std::to_string(process.pid) + "/cmdline");
        if (line.find(argument + '\0') != std::string::npos) return true;
    }
    return false;
}

// What an operation box showed when it finished (nothing when it closed unfinished).
struct BoxOutcome {
    bool finished = false;
    bool failed = false;
    std::string text;
    std::string title;
};

class ToolsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.SkinLoaded());
        main.resize(1020, 700);
        page = new CUtilitiesWnd(&main);
        page->setGeometry(1, 87, 1018, 582);
        page->Initialise();
    }
    void TearDown() override { delete page; }
    void Command(int command) { gui::SendMessage(page, platform::WM_COMMAND, static_cast<gui::WPARAM>(command), 0); }

    // A started tablet with these apps ("package=apk file" or "package" for 1 MiB of filler).
    std::unique_ptr<tabletsim::SimulatedTablet> StartTablet(const std::vector<std::pair<std::string, std::string>>& apps) {
        auto tablet = rig.Tablet("1-1", true);
        for (const auto& [package, apk] : apps) {
            tabletsim::AppPackage app;
            app.package = package;
            app.apk_bytes = apk.empty() ? std::string(1 << 20, 'A') : testsupport::ReadFile(std::string(TEST_APK_DIR) + "/" + apk);
            tablet->State().AddPackage(app);
        }
        EXPECT_TRUE(tablet->Start());
        EXPECT_TRUE(rig.adb.WaitForDevices({tablet->Serial() + "\tdevice"}));
        EXPECT_TRUE(testsupport::ProcessUntil([] { return devicelink::CountAdbInterfaces() == 1; }));
        return tablet;
    }

    // Runs `command` and drives its operation box: starts it, calls `running` once while it
    // runs, answers any question with OK, and closes it once it shows its result.
    // `clicked` runs once the command's click has returned.
    BoxOutcome RunOperation(int command, const std::function<void(apps::CApkMsgBox&)>& running = {},
                            const std::function<void()>& clicked = {}) {
        BoxOutcome outcome;
        bool seen = false, ran = false;
        QTimer driver;
        QObject::connect(&driver, &QTimer::timeout, [&] {
            if (uitoolkit::CMessageWindow* question = uitoolkit::CMessageWindow::Open(); question && question->InModalLoop()) {
                gui::PostMessage(question, platform::WM_COMMAND, uitoolkit::IDOK, 0);
                return;
            }
            apps::CApkMsgBox* box = apps::CApkMsgBox::Open();
            if (!box || !box->InModalLoop()) return;
            seen = true;
            if (box->CurrentView() == apps::CApkMsgBox::View::Confirming)
                gui::PostMessage(box, platform::WM_COMMAND, apps::CApkMsgBox::kStartCommand, 0);
            if (box->CurrentView() == apps::CApkMsgBox::View::Running && running && !ran) {
                ran = true;
                running(*box);
            }
            if (box->CurrentView() == apps::CApkMsgBox::View::Finished && !outcome.finished) {
                outcome = {true, box->FailureShown(), box->FailureShown() ? box->FailureText() : box->ProgressText(), box->Title()};
                gui::PostMessage(box, platform::WM_COMMAND, uitoolkit::IDCANCEL, 0);
            }
        });
        driver.start(20);
        Command(command);  // a backup lists first, elsewhere: its box comes later
        if (clicked) clicked();
        EXPECT_TRUE(testsupport::ProcessUntil([&] { return seen && !apps::CApkMsgBox::Open(); }, 30000));
        return outcome;
    }
    static std::vector<std::string> Files(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code error;
        for (const auto& entry : std::filesystem::recursive_directory_iterator(folder, error)) names.push_back(entry.path().filename());
        std::sort(names.begin(), names.end());
        return names;
    }
    std::string BackupFolder() const { return common::App().DataDir + "backup/SimTab 7/"; }
    // A reboot command's waiting window ends with `result`, its buttons enabled again.
    void RebootShows(tabletsim::SimulatedTablet& tablet, int command, const std::string& result, bool stalls = false) {
        tabletsim::TabletFaults faults;
        faults.reboot_downtime_ms = 300;
        faults.reboot_stalls = stalls;
        tablet.State().SetFaults(faults);
        std::vector<std::string> texts;
        AnsweringMessages(texts, [&] { Command(command); });
        ASSERT_FALSE(texts.empty());
        EXPECT_EQ(texts.front(), common::LoadString(command == CUtilitiesWnd::kCmdRecovery ? 462 : 461)) << "asked first";
        EXPECT_EQ(texts.back(), result);
    }

    testsupport::TabletRig rig;
    NamingMainWindow main;
    CUtilitiesWnd* page = nullptr;
};

// The five buttons sit in the middle of the page, in order, none over another.
TEST_F(ToolsPageTest, TheButtonRowIsCentred) {
    const auto& first = page->Button(CUtilitiesWnd::kCmdBackup).rect;
    const auto& last = page->Button(CUtilitiesWnd::kCmdRecovery).rect;
    EXPECT_NEAR(first.left, page->width() - last.right, 1);
    for (int command = CUtilitiesWnd::kCmdBackup; command < CUtilitiesWnd::kCmdRecovery; ++command)
        EXPECT_LT(page->Button(command).rect.right, page->Button(command + 1).rect.left) << command;
}

// No tablet or two: every button says so and starts nothing.
TEST_F(ToolsPageTest, EveryButtonNeedsExactlyOneTablet) {
    auto first = rig.Tablet("1-1", true), second = rig.Tablet("1-2", true);
    second->State().serial = "SIM0002";
    testsupport::RecordingDialogs dialogs;
    for (int tablets : {0, 2}) {
        if (tablets == 2) {
            ASSERT_TRUE(first->Start() && second->Start());
            ASSERT_TRUE(testsupport::ProcessUntil([] { return devicelink::CountAdbInterfaces() == 2; }));
        }
        for (int command = CUtilitiesWnd::kCmdBackup; command <= CUtilitiesWnd::kCmdRecovery; ++command) {
            std::vector<std::string> told;
            AnsweringMessages(told, [&] { Command(command); });
            EXPECT_EQ(told, std::vector<std::string>{"找不到设备！"}) << tablets << " tablets, command " << command;
            EXPECT_EQ(apps::CApkMsgBox::Open(), nullptr);
        }
    }
    EXPECT_TRUE(dialogs.calls.empty());
}

TEST_F(ToolsPageTest, BackupThroughTheBoxAndReboot) {
    auto tablet = StartTablet({{"com.example.demo", "demo.apk"}, {"com.ruroz.notes", "notes.apk"}});
    const BoxOutcome outcome = RunOperation(CUtilitiesWnd::kCmdBackup);
    EXPECT_EQ(outcome.text, "应用备份操作已经成功完成");
    EXPECT_EQ(outcome.title, "应用备份");
    EXPECT_EQ(Files(BackupFolder()), (std::vector<std::string>{"com.diduvadu.socket-1.apk", "com.example.demo-1.apk", "com.ruroz.notes-1.apk"}));
    EXPECT_EQ(testsupport::ReadFile(BackupFolder() + "com.example.demo-1.apk"), testsupport::ReadFile(std::string(TEST_APK_DIR) + "/demo.apk"));
    EXPECT_EQ(testsupport::ReadFile(BackupFolder() + "com.ruroz.notes-1.apk"), testsupport::ReadFile(std::string(TEST_APK_DIR) + "/notes.apk"));
    EXPECT_FALSE(page->HasPendingWork());

    // Reboot: the waiting window gets the result and its buttons back.
    ASSERT_NO_FATAL_FAILURE(RebootShows(*tablet, CUtilitiesWnd::kCmdReboot, common::LoadString(335)));
}

// A current Android: the shell may not list /data/app, so the package list names the files;
// a single APK is backed up as "<package>.apk", an app with splits as a folder of its files;
// restore installs the folder with install-multiple. Both round-trip byte for byte.
TEST_F(ToolsPageTest, BackupAndRestoreOnACurrentAndroid) {
    auto tablet = rig.Tablet("1-1", false, tabletsim::TabletProfile::kModern);
    const auto read = [](const std::string& name) { return testsupport::ReadFile(std::string(TEST_APK_DIR) + "/" + name); };
    tabletsim::AppPackage maps;
    maps.package = "com.example.maps";
    maps.apk_bytes = read("maps.apk");
    maps.splits = {{"config.xhdpi", read("modern/split_config.xhdpi.apk")}, {"config.arm64_v8a", read("modern/split_config.arm64_v8a.apk")}};
    tablet->State().AddPackage(maps);
    tabletsim::AppPackage notes;
    notes.package = "com.ruroz.notes";
    notes.apk_bytes = read("notes.apk");
    tablet->State().AddPackage(notes);
    ASSERT_TRUE(tablet->Start());
    ASSERT_TRUE(rig.adb.WaitForDevices({tablet->Serial() + "\tdevice"}));
    ASSERT_TRUE(testsupport::ProcessUntil([] { return devicelink::CountAdbInterfaces() == 1; }));
    devicelink::SetTabletRoute(std::make_shared<devicelink::AdbOnlyRoute>(tablet->Serial()));  // as the home page chooses it

    EXPECT_EQ(RunOperation(CUtilitiesWnd::kCmdBackup).text, "应用备份操作已经成功完成");
    EXPECT_EQ(Files(BackupFolder()), (std::vector<std::string>{"base.apk", "com.example.maps", "com.ruroz.notes.apk",
                                                               "split_config.arm64_v8a.apk", "split_config.xhdpi.apk"}));
    EXPECT_TRUE(testsupport::ReadFile(BackupFolder() + "com.ruroz.notes.apk") == read("notes.apk"));
    EXPECT_TRUE(testsupport::ReadFile(BackupFolder() + "com.example.maps/base.apk") == read("maps.apk"));
    EXPECT_TRUE(testsupport::ReadFile(BackupFolder() + "com.example.maps/split_config.xhdpi.apk") == read("modern/split_config.xhdpi.apk"));

    tablet->State().Uninstall("com.example.maps");
    tablet->State().Uninstall("com.ruroz.notes");
    const BoxOutcome restored = RunOperation(CUtilitiesWnd::kCmdRestore);
    EXPECT_TRUE(restored.finished && !restored.failed) << restored.text;
    const auto paths = tablet->State().ApkPaths("com.example.maps");
    ASSERT_EQ(paths.size(), 3u);
    EXPECT_TRUE(tablet->State().File(paths[0]) == read("maps.apk"));
    EXPECT_TRUE(paths[1].ends_with("/split_config.arm64_v8a.apk"));
    EXPECT_TRUE(tablet->State().File(paths[1]) == read("modern/split_config.arm64_v8a.apk"));
    EXPECT_TRUE(tablet->State().File(paths[2]) == read("modern/split_config.xhdpi.apk"));
    ASSERT_EQ(tablet->State().ApkPaths("com.ruroz.notes").size(), 1u);
    EXPECT_TRUE(tablet->State().File(tablet->State().ApkPaths("com.ruroz.notes")[0]) == read("notes.apk"));
    devicelink::SetTabletRoute(nullptr);
}

// A split set backed up from another kind of tablet: only the splits that fit this one (its
// processor, its screen) are installed, and the box says which were left out; a set with no
// split for its processor is refused, saying why.
TEST_F(ToolsPageTest, RestoringASplitSetFromAnotherKindOfTablet) {
    auto tablet = rig.Tablet("1-1", false, tabletsim::TabletProfile::kModern);  // arm64-v8a, 320 dpi
    ASSERT_TRUE(tablet->Start());
    ASSERT_TRUE(rig.adb.WaitForDevices({tablet->Serial() + "\tdevice"}));
    ASSERT_TRUE(testsupport::ProcessUntil([] { return devicelink::CountAdbInterfaces() == 1; }));
    devicelink::SetTabletRoute(std::make_shared<devicelink::AdbOnlyRoute>(tablet->Serial()));
    const auto read = [](const std::string& name) { return testsupport::ReadFile(std::string(TEST_APK_DIR) + "/" + name); };
    std::filesystem::remove_all(BackupFolder());
    const std::string set = BackupFolder() + "com.example.maps/";
    std::filesystem::create_directories(set);
    testsupport::WriteFile(set + "base.apk", read("maps.apk"));
    for (const char* split : {"split_config.arm64_v8a.apk", "split_config.x86_64.apk", "split_config.hdpi.apk", "split_config.xxhdpi.apk"})
        testsupport::WriteFile(set + split, read("modern/split_config.xhdpi.apk"));

    const BoxOutcome restored = RunOperation(CUtilitiesWnd::kCmdRestore);
    EXPECT_TRUE(restored.finished && !restored.failed) << restored.text;
    EXPECT_EQ(restored.text, std::string("应用还原操作已经成功完成\n") + common::LoadString(449, "com.example.maps split_config.hdpi.apk、split_config.x86_64.apk"));
    auto paths = tablet->State().ApkPaths("com.example.maps");
    for (auto& path : paths) path = path.substr(path.rfind('/') + 1);
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"base.apk", "split_config.arm64_v8a.apk", "split_config.xxhdpi.apk"}));

    tablet->State().Uninstall("com.example.maps");
    std::filesystem::remove(set + "split_config.arm64_v8a.apk");
    const BoxOutcome refused = RunOperation(CUtilitiesWnd::kCmdRestore);
    EXPECT_TRUE(refused.finished && refused.failed);
    EXPECT_EQ(refused.text, "com.example.maps：" + std::string(common::LoadString(450)));
    EXPECT_FALSE(tablet->State().Package("com.example.maps"));
    devicelink::SetTabletRoute(nullptr);
}

// Android 4.4 (no shell_v2, a pty shell, one file an app) and Android 7 (split APKs in
// /data/app/<package>-1/) without the companion: backup and restore round-trip byte for byte.
TEST_F(ToolsPageTest, BackupAndRestoreOnOlderAndroidsWithoutTheCompanion) {
    for (const auto profile : {tabletsim::TabletProfile::kLegacy, tabletsim::TabletProfile::kNougat}) {
        SCOPED_TRACE(tabletsim::TraitsOf(profile).name);
        std::filesystem::remove_all(BackupFolder());
        auto tablet = rig.Tablet("1-1", false, profile);
        const auto read = [](const std::string& name) { return testsupport::ReadFile(std::string(TEST_APK_DIR) + "/" + name); };
        tabletsim::AppPackage notes;
        notes.package = "com.ruroz.notes";
        notes.apk_bytes = read("notes.apk");
        tablet->State().AddPackage(notes);
        const bool splits = profile != tabletsim::TabletProfile::kLegacy;
        tabletsim::AppPackage maps;
        maps.package = "com.example.maps";
        maps.apk_bytes = read("maps.apk");
        if (splits) maps.splits = {{"config.xhdpi", read("modern/split_config.xhdpi.apk")}};
        tablet->State().AddPackage(maps);
        ASSERT_TRUE(tablet->Start());
        ASSERT_TRUE(rig.adb.WaitForDevices({tablet->Serial() + "\tdevice"}));
        ASSERT_TRUE(testsupport::ProcessUntil([] { return devicelink::CountAdbInterfaces() == 1; }));
        devicelink::SetTabletRoute(std::make_shared<devicelink::AdbOnlyRoute>(tablet->Serial()));  // as the home page chooses it

        EXPECT_EQ(RunOperation(CUtilitiesWnd::kCmdBackup).text, "应用备份操作已经成功完成");
        EXPECT_EQ(Files(BackupFolder()), splits ? (std::vector<std::string>{"base.apk", "com.example.maps", "com.ruroz.notes.apk", "split_config.xhdpi.apk"})
                                                : (std::vector<std::string>{"com.example.maps.apk", "com.ruroz.notes.apk"}));
        EXPECT_TRUE(testsupport::ReadFile(BackupFolder() + "com.ruroz.notes.apk") == read("notes.apk"));

        tablet->State().Uninstall("com.example.maps");
        tablet->State().Uninstall("com.ruroz.notes");
        const BoxOutcome restored = RunOperation(CUtilitiesWnd::kCmdRestore);
        EXPECT_TRUE(restored.finished && !restored.failed) << restored.text;
        for (const auto& [package, file] : {std::pair{"com.example.maps", "maps.apk"}, std::pair{"com.ruroz.notes", "notes.apk"}}) {
            const auto paths = tablet->State().ApkPaths(package);
            ASSERT_EQ(paths.size(), splits && file == std::string("maps.apk") ? 2u : 1u) << package;
            EXPECT_TRUE(tablet->State().File(paths[0]) == read(file)) << package;
        }
        devicelink::SetTabletRoute(nullptr);
    }
}

// Declining the reboot question starts nothing: no waiting window, no reboot.
TEST_F(ToolsPageTest, ARebootDeclinedStartsNothing) {
    auto tablet = StartTablet({});
    std::vector<std::string> texts;
    QTimer decline;
    QObject::connect(&decline, &QTimer::timeout, [&] {
        if (uitoolkit::CMessageWindow* open = uitoolkit::CMessageWindow::Open(); open && open->InModalLoop()) {
            texts.push_back(open->MessageText());
            gui::PostMessage(open, platform::WM_COMMAND, uitoolkit::IDCANCEL, 0);
        }
    });
    decline.start(20);
    Command(CUtilitiesWnd::kCmdReboot);
    testsupport::ProcessUntil([] { return false; }, 500);
    EXPECT_EQ(texts, std::vector<std::string>{common::LoadString(461)});
    EXPECT_EQ(devicelink::CountAdbInterfaces(), 1);
}

TEST_F(ToolsPageTest, RecoveryReboot) {
    auto tablet = StartTablet({});
    ASSERT_NO_FATAL_FAILURE(RebootShows(*tablet, CUtilitiesWnd::kCmdRecovery, common::LoadString(336)));
}

// A reboot that adb does not finish in time ends at its time limit and is a failure.
TEST_F(ToolsPageTest, ARebootThatTimesOutFails) {
    auto tablet = StartTablet({});
    ASSERT_NO_FATAL_FAILURE(RebootShows(*tablet, CUtilitiesWnd::kCmdReboot, "重启平板失败，请检查平板的连接后重试。", true));
}

// While the backup lists the tablet's apps, the other buttons start nothing: the backup's
// box comes when the listing does and backs up what it listed.
TEST_F(ToolsPageTest, TheBackupListingHoldsThePage) {
    auto tablet = StartTablet({{"com.example.demo", "demo.apk"}});
    tabletsim::TabletFaults faults;
    faults.link_bytes_per_second = 200;  // the listing takes a while
    tablet->State().SetFaults(faults);
    testsupport::RecordingDialogs dialogs;
    const BoxOutcome outcome = RunOperation(CUtilitiesWnd::kCmdBackup, {}, [&] {
        EXPECT_TRUE(page->PageBusy());
        for (int command : {CUtilitiesWnd::kCmdRestore, CUtilitiesWnd::kCmdBatchInstall}) {
            Command(command);
            EXPECT_EQ(apps::CApkMsgBox::Open(), nullptr) << command;
        }
        tablet->State().SetFaults({});
    });
    EXPECT_EQ(outcome.text, "应用备份操作已经成功完成");
    EXPECT_TRUE(dialogs.calls.empty());
    EXPECT_TRUE(std::filesystem::exists(BackupFolder() + "com.example.demo-1.apk"));
    EXPECT_FALSE(page->PageBusy());
}

// A restore goes on past an app that fails, then says how many were restored and why the
// others were not.
TEST_F(ToolsPageTest, AFailedRestoreSaysHowManyAndWhy) {
    auto tablet = StartTablet({});
    std::filesystem::create_directories(BackupFolder());
    std::filesystem::copy_file(std::string(TEST_APK_DIR) + "/chess.apk", BackupFolder() + "a-chess.apk");
    testsupport::WriteFile(BackupFolder() + "b-broken.apk", "not an app");
    testsupport::WriteFile(BackupFolder() + "c-broken.apk", "not one either");
    const BoxOutcome outcome = RunOperation(CUtilitiesWnd::kCmdRestore);
    EXPECT_TRUE(outcome.finished && outcome.failed);
    EXPECT_EQ(outcome.text, "已还原 1 个，未能还原 2 个。\nb-broken.apk、c-broken.apk：这不是有效的安卓安装包，文件可能已损坏或不完整。请重新下载后再试。");
    EXPECT_TRUE(tablet->State().Package("com.example.chess"));
    EXPECT_TRUE(testsupport::ProcessUntil([&] { return main.list_reloads == std::vector<int>{1}; }));  // the user list, for the store's marks
}

// The tablet's model names the folder and its listing names the files: neither leads out of
// the backup folder; error lines and per-app folders are not apps.
TEST_F(ToolsPageTest, HostileNamesStayInTheBackupFolder) {
    auto tablet = StartTablet({{"com.example.demo", "demo.apk"}});
    tablet->State().PutFile("/data/app/../../../escape.apk", "outside");
    tablet->State().SetListing("/data/app/",
                               "com.example.demo-1.apk\r\n../../../escape.apk\r\nsub/dir.apk\r\nopendir failed, Permission denied\r\n");
    main.name = "../../..";
    EXPECT_EQ(RunOperation(CUtilitiesWnd::kCmdBackup).text, "应用备份操作已经成功完成");
    const std::string folder = common::App().DataDir + "backup/" + common::DeviceFolderName(main.name) + "/";
    EXPECT_EQ(Files(common::App().DataDir + "backup"), (std::vector<std::string>{".._.._..", "com.example.demo-1.apk"}));
    EXPECT_TRUE(std::filesystem::exists(folder + "com.example.demo-1.apk"));
    EXPECT_FALSE(std::filesystem::exists(folder + "../../../escape.apk"));
}

// Nothing listed: the user is told and no box opens.
TEST_F(ToolsPageTest, NothingToBackUp) {
    auto tablet = StartTablet({});
    tablet->State().SetListing("/data/app/", "\r\n");
    std::vector<std::string> told;
    AnsweringMessages(told, [&] {
        Command(CUtilitiesWnd::kCmdBackup);  // the listing comes back later
        EXPECT_TRUE(testsupport::ProcessUntil([&] { return !told.empty(); }));
    });
    EXPECT_EQ(told, std::vector<std::string>{"没有找到可以备份的应用！\n请先下载安装应用。"});
    EXPECT_EQ(apps::CApkMsgBox::Open(), nullptr);
}

// Batch install takes the dialog's choice (a cancel starts nothing); restore takes the
// folder's APK files, none at all being done at once.
TEST_F(ToolsPageTest, BatchInstallAndRestore) {
    auto tablet = StartTablet({});
    testsupport::RecordingDialogs dialogs;
    Command(CUtilitiesWnd::kCmdBatchInstall);
    EXPECT_EQ(dialogs.calls, std::vector<std::string>{"files 批量安装应用"});
    EXPECT_EQ(apps::CApkMsgBox::Open(), nullptr);

    dialogs.answers.push_back({std::string(TEST_APK_DIR) + "/maps.apk", std::string(TEST_APK_DIR) + "/paint.apk"});
    EXPECT_EQ(RunOperation(CUtilitiesWnd::kCmdBatchInstall).text, "应用安装操作已经成功完成");
    auto installed = [&] {
        std::vector<std::string> packages;
        for (const auto& package : tablet->State().Packages())
            if (!package.system && package.package != tabletsim::kCompanionPackage) packages.push_back(package.package);
        std::sort(packages.begin(), packages.end());
        return packages;
    };
    EXPECT_EQ(installed(), (std::vector<std::string>{"com.example.maps", "com.example.paint"}));

    const BoxOutcome empty = RunOperation(CUtilitiesWnd::kCmdRestore);
    EXPECT_TRUE(empty.finished && !empty.failed);
    std::filesystem::create_directories(BackupFolder() + "folder.apk");
    std::filesystem::copy_file(std::string(TEST_APK_DIR) + "/chess.apk", BackupFolder() + "chess.APK");
    testsupport::WriteFile(BackupFolder() + "notes.txt", "not an app");
    const BoxOutcome restored = RunOperation(CUtilitiesWnd::kCmdRestore);
    EXPECT_TRUE(restored.finished && !restored.failed);
    EXPECT_EQ(page->ToolsFileList(), std::vector<std::string>{BackupFolder() + "chess.APK"});
    EXPECT_EQ(installed(), (std::vector<std::string>{"com.example.chess", "com.example.maps", "com.example.paint"}));

    // A chosen file gone before its turn (moved away meanwhile): adb cannot read it, which is no
    // fault of the tablet.
    testsupport::TempFolder local;
    dialogs.answers.push_back({local / "gone.apk"});
    const BoxOutcome missing = RunOperation(CUtilitiesWnd::kCmdBatchInstall);
    EXPECT_TRUE(missing.finished && missing.failed);
    EXPECT_EQ(missing.text, "gone.apk：" + std::string(common::LoadString(451)));
}

// The tablet goes mid-pull: the box names the app it was at and says the tablet went, the page
// is free again, and no file of that app (finished or partial) is left in the backup folder.
TEST_F(ToolsPageTest, UnpluggedMidBackup) {
    auto tablet = StartTablet({{"com.example.big", ""}});
    tabletsim::TabletFaults faults;
    faults.sync_bytes_per_second = 128 * 1024;
    tablet->State().SetFaults(faults);
    std::string at;
    const BoxOutcome outcome = RunOperation(CUtilitiesWnd::kCmdBackup, [&](apps::CApkMsgBox& box) {
        ASSERT_TRUE(testsupport::ProcessUntil([&] { return box.ProgressText().find("com.example.big") != std::string::npos; }));
        tablet->Unplug();
        page->DeviceLost();
    });
    EXPECT_TRUE(outcome.finished && outcome.failed);
    // The item cut off is named, and the tablet's going is said as such.
    EXPECT_EQ(outcome.text, common::LoadString(463, "com.example.big-1.apk"));
    EXPECT_TRUE(testsupport::ProcessUntil([&] { return !page->HasPendingWork(); }));
    // The companion, listed first, was backed up before; of the app cut off nothing stays.
    EXPECT_EQ(Files(BackupFolder()), std::vector<std::string>{"com.diduvadu.socket-1.apk"});
    // adb was started again, detached: up before this test's adb home goes.
    EXPECT_TRUE(testsupport::WaitUntilListening(rig.adb.ServerPort()));
    EXPECT_TRUE(testsupport::ProcessUntil([] { return !AdbRunning("start-server"); }));
    EXPECT_FALSE(AdbRunning("pull"));
}

// Cancelled mid-pull and the page closed at once: the pull ends with it, leaving no partial
// file; the app backed up before it (the small companion, listed first) stays.
TEST_F(ToolsPageTest, CancelledPullThenThePageCloses) {
    auto tablet = StartTablet({{"com.example.big", ""}});
    tabletsim::TabletFaults faults;
    faults.sync_bytes_per_second = 128 * 1024;
    tablet->State().SetFaults(faults);
    const BoxOutcome outcome = RunOperation(CUtilitiesWnd::kCmdBackup, [](apps::CApkMsgBox& box) {
        // The big app's pull takes 8 s at this rate: cancel only once it is under way.
        ASSERT_TRUE(testsupport::ProcessUntil([] { return AdbRunning("/data/app/com.example.big-1.apk"); }, 10000));
        gui::PostMessage(&box, platform::WM_COMMAND, uitoolkit::IDCANCEL, 0);
    });
    EXPECT_FALSE(outcome.finished);
    delete page;
    page = nullptr;
    EXPECT_EQ(Files(BackupFolder()), std::vector<std::string>{"com.diduvadu.socket-1.apk"});
    EXPECT_FALSE(AdbRunning("pull"));
}

// A USB interface without a tablet behind it in adb: the reboot fails, the backup says that the
// tablet did not answer (not that it has no apps), and a batch install that adb finds no tablet
// (not that the app was refused), in the status line too.
TEST_F(ToolsPageTest, ATabletThatAdbDoesNotAnswerFor) {
    tabletsim::SysfsUsbDevice interface{rig.sysfs.Path()};
    interface.Plug();
    ASSERT_TRUE(testsupport::ProcessUntil([] { return devicelink::CountAdbInterfaces() == 1; }));
    const std::pair<int, const char*> cases[] = {
        {CUtilitiesWnd::kCmdReboot, "重启平板失败，请检查平板的连接后重试。"},
        {CUtilitiesWnd::kCmdBackup, "平板或adb服务没有响应，请检查平板的连接后重试。"},
    };
    for (const auto& [command, text] : cases) {
        std::vector<std::string> texts;
        AnsweringMessages(texts, [&] {
            Command(command);
            EXPECT_TRUE(testsupport::ProcessUntil([&] { return !page->PageBusy(); }, 15000));
        });
        ASSERT_FALSE(texts.empty()) << command;
        EXPECT_EQ(texts.back(), text);
    }
    testsupport::RecordingDialogs dialogs;
    dialogs.answers.push_back({std::string(TEST_APK_DIR) + "/maps.apk"});
    const BoxOutcome outcome = RunOperation(CUtilitiesWnd::kCmdBatchInstall);
    EXPECT_TRUE(outcome.failed);
    EXPECT_EQ(outcome.text, "maps.apk：" + std::string(common::LoadString(452)));
    EXPECT_TRUE(testsupport::ProcessUntil([&] { return main.status_texts.size() == 2; }));
    EXPECT_EQ(main.status_texts, (std::vector<int>{351, 452}));
    EXPECT_TRUE(main.list_reloads.empty());  // nothing came onto the tablet
}

}  // namespace
