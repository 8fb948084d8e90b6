// RiderIruv itself on an X server without a compositor (Xvfb), driven by real pointer clicks
// (xdotool) against a simulated tablet: what only the real program on a real server shows.
#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <string>

#include "common/InstanceNames.h"
#include "platform/WindowEndpoint.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/ProgramRuns.h"
#include "tests/support/RealAdb.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/XScreen.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace {

namespace fs = std::filesystem;

// Where the program's parts are on a 1280x800 screen without a window manager: the main window
// sits at (0, 0), every box and question centred on it.
constexpr int kToolsTabX = 673, kTabY = 58;
constexpr int kBackupX = 137, kRestoreX = 323, kToolY = 330;
constexpr int kBoxStartX = 515, kBoxCancelX = 695, kBoxButtonY = 470;
constexpr int kCloseX = 1003, kCloseY = 14;
const QRect kMainWindow(0, 0, 1020, 700);

void Click(int x, int y) {
    ASSERT_EQ(testsupport::RunToEnd({"/usr/bin/xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"}), 0);
    testsupport::ProcessUntil([] { return false; }, 300);
}

QImage Screen() { return testsupport::XScreenPicture(); }

// Pure black within the main window: only a window that was never drawn shows it (the skin's
// darkest is the title bars' grey).
int BlackPixels(const QImage& screen) {
    int black = 0;
    for (int y = kMainWindow.top(); y <= kMainWindow.bottom(); ++y)
        for (int x = kMainWindow.left(); x <= kMainWindow.right(); ++x) black += (screen.pixel(x, y) & 0xFFFFFF) == 0;
    return black;
}

int ApksUnder(const std::string& folder) {
    int apks = 0;
    std::error_code error;
    for (const auto& entry : fs::recursive_directory_iterator(folder, error)) apks += entry.path().extension() == ".apk";
    return apks;
}

class ProgramOnXServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* sub : {"home", "run", "tmp"}) fs::create_directories(root / sub);
        fs::permissions(root / "run", fs::perms::owner_all);
        folder = testsupport::InstallBuild(CMAKE_COMMAND, BUILD_DIR, root / "prefix");
        ASSERT_FALSE(folder.empty());
        tabletsim::SimulatedTabletOptions options;
        options.adb_server_port = adb.ServerPort();
        options.sysfs_root = sysfs.Path();
        options.profile = tabletsim::TabletProfile::kModern;
        tablet = std::make_unique<tabletsim::SimulatedTablet>(options);
        for (const char* apk : {"demo.apk", "notes.apk", "maps.apk"}) {
            tabletsim::AppPackage package;
            package.apk_bytes = testsupport::ReadFile(std::string(TEST_APK_DIR) + "/" + apk);
            const auto identity = tabletsim::ReadApkIdentity(package.apk_bytes);
            ASSERT_TRUE(identity);
            package.package = identity->package;
            tablet->State().AddPackage(package);
        }
        ASSERT_TRUE(tablet->Start());
        ASSERT_TRUE(adb.WaitForDevices({tablet->Serial() + "\tdevice"}));
        rider = testsupport::Start({folder + "RiderIruv"});
        ASSERT_TRUE(rider);
        ASSERT_TRUE(platform::WindowEndpointClient::FindWithRetries(common::kMainWindowClass, 300, 100)) << "RiderIruv shows no window";
    }
    void TearDown() override {
        if (rider && !rider->HasEnded()) rider->Terminate();
    }

    testsupport::TempFolder root, sysfs;
    testsupport::RealAdb adb;
    testsupport::ScopedEnv env[8] = {
        {"HOME", root / "home"},
        {"XDG_DATA_HOME", ""},
        {"XDG_RUNTIME_DIR", root / "run"},
        {"TMPDIR", root / "tmp"},
        {"DAVIRA_SYSFS_ROOT", sysfs.Path()},
        {"ANDROID_ADB_SERVER_PORT", std::to_string(adb.ServerPort())},
        {"ADB_LOCAL_TRANSPORT_MAX_PORT", "5554"},
        {"QT_QPA_PLATFORM", "xcb"},
    };
    std::string folder;
    std::unique_ptr<tabletsim::SimulatedTablet> tablet;
    std::unique_ptr<platform::ChildProcess> rider;
};

// Closing during a restore: the question is on the server's screen over the task's box, and its
// OK ends the task and the program within a bound (the box's own loop used to keep it open).
TEST_F(ProgramOnXServerTest, ClosingDuringARestore) {
    testsupport::ProcessUntil([] { return false; }, 5000);  // the home page connects the tablet
    Click(kToolsTabX, kTabY);
    // A backup first, to have something to restore.
    Click(kBackupX, kToolY);
    Click(kBoxStartX, kBoxButtonY);
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return ApksUnder(folder + "backup") == 3; }, 30000)) << ApksUnder(folder + "backup");
    testsupport::ProcessUntil([] { return false; }, 1000);
    Click(kBoxCancelX, kBoxButtonY);  // "确定" of the finished box

    tabletsim::TabletFaults faults;
    faults.package_delay_ms = 8000;  // the restore takes a while
    tablet->State().SetFaults(faults);
    Click(kRestoreX, kToolY);
    Click(kBoxStartX, kBoxButtonY);
    testsupport::ProcessUntil([] { return false; }, 1500);
    Click(kCloseX, kCloseY);
    testsupport::ProcessUntil([] { return false; }, 1500);
    const QImage asked = Screen();
    EXPECT_LT(BlackPixels(asked), 1000);

    // OK is the question's left button: find it by its green on the question's button row.
    int ok_x = -1, ok_y = -1;
    for (int y = kMainWindow.bottom(); y > 0 && ok_x < 0; --y)
        for (int x = 0; x < kMainWindow.right() && ok_x < 0; ++x)
            if (asked.pixelColor(x, y) == QColor(136, 171, 75)) ok_x = x + 10, ok_y = y - 5;
    ASSERT_GE(ok_x, 0) << "no OK button on screen";
    Click(ok_x, ok_y);
    EXPECT_TRUE(rider->Wait(10000)) << "RiderIruv still runs after the question's OK";
}

}  // namespace
