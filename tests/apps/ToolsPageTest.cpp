/*
 * Drives the tools page as a user would, by sending its button commands, first without a tablet
 * and then with a simulated one. Several commands open modal windows and return only when these
 * close, so timers running inside the modal loops watch for a window and answer it. The backup
 * test lets the page list the apps, confirms the box, waits for the end and compares the saved
 * files with the APKs put on the tablet. It then restarts the same tablet through the page.
 */
#include "apps/ToolsPage.h"

#include <gtest/gtest.h>

#include <QTimer>

#include <filesystem>
#include <functional>

#include "common/AppValues.h"
#include "devicelink/AdbPresence.h"
#include "shell/AppMessages.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/TabletRig.h"
#include "uitoolkit/PopupWindows.h"

namespace {

using apps::CUtilitiesWnd;

// The main window as the tools page sees it: it names the tablet (1134).
class NamingMainWindow : public gui::Window {
public:
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override {
        // The caller gets the address of the string, not a copy, so this window must outlive its
        // use. The spaces around the name show that it is trimmed before it becomes a folder name.
        if (message == shell::kMsgDeviceName) return reinterpret_cast<gui::LRESULT>(&name);
        return gui::Window::WindowProc(message, wparam, lparam);
    }
    std::string name = "  SimTab 7  ";
};

// Runs `step` every 20 ms on the window thread while `command` is handled (modal windows).
void WhileHandling(const std::function<bool()>& step, const std::function<void()>& command) {
    // command() may block in a modal loop, which still delivers timer events; that is how step
    // gets to run. After step returns true it is not called again, so a window is answered once.
    // The timer ends with this function, so it cannot fire into locals that are gone.
    QTimer timer;
    bool done = false;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (!done) done = step();
    });
    timer.start(20);
    command();
}

class ToolsPageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.SkinLoaded());
        main.resize(1020, 700);
        page = new CUtilitiesWnd(&main);
        page->setGeometry(1, 87, 1018, 582);
        page->Initialise();
    }
    void Command(int command) { gui::SendMessage(page, platform::WM_COMMAND, static_cast<gui::WPARAM>(command), 0); }

    // Members are destroyed in reverse order, so the main window goes before the rig it was set up
    // with.
    testsupport::TabletRig rig;
    NamingMainWindow main;
    CUtilitiesWnd* page = nullptr;
};

TEST_F(ToolsPageTest, EveryButtonNeedsExactlyOneTablet) {
    // Relies on the command ids from backup to recovery being consecutive.
    for (int command = CUtilitiesWnd::kCmdBackup; command <= CUtilitiesWnd::kCmdRecovery; ++command) {
        bool told = false;
        WhileHandling(
            [&] {
                uitoolkit::CMessageWindow* open = uitoolkit::CMessageWindow::Open();
                if (!open) return false;
                told = true;
                // Posted rather than sent, so the timer's callback returns before the window
                // handles the OK and closes.
                gui::PostMessage(open, platform::WM_COMMAND, uitoolkit::IDOK, 0);
                return true;
            },
            [&] { Command(command); });
        EXPECT_TRUE(told) << command;
        EXPECT_EQ(apps::CApkMsgBox::Open(), nullptr);
    }
}

TEST_F(ToolsPageTest, BackupThroughTheBoxAndReboot) {
    auto tablet = rig.Tablet("1-1", true);
    for (const auto& [package, apk] : {std::pair{"com.example.demo", "demo.apk"}, std::pair{"com.ruroz.notes", "notes.apk"}}) {
        tabletsim::AppPackage app;
        app.package = package;
        app.apk_bytes = testsupport::ReadFile(std::string(TEST_APK_DIR) + "/" + apk);
        tablet->State().AddPackage(app);
    }
    ASSERT_TRUE(tablet->Start());
    ASSERT_TRUE(rig.adb.WaitForDevices({tablet->Serial() + "\tdevice"}));
    // The page also depends on the count of adb interfaces, which may lag behind adb's own device
    // list, so both are awaited before a command is given.
    ASSERT_TRUE(testsupport::ProcessUntil([] { return devicelink::CountAdbInterfaces() == 1; }));

    std::string finished_text;
    // The box runs modally once the listing is back: a timer drives it.
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        apps::CApkMsgBox* box = apps::CApkMsgBox::Open();
        // The box can exist before its modal loop runs; input waits until the loop is there to
        // take it.
        if (!box || !box->InModalLoop()) return;
        if (box->CurrentView() == apps::CApkMsgBox::View::Confirming)
            gui::PostMessage(box, platform::WM_COMMAND, apps::CApkMsgBox::kStartCommand, 0);
        // The empty text serves as a flag: the result is read and the box closed once, even if the
        // timer fires again before the box is gone.
        if (box->CurrentView() == apps::CApkMsgBox::View::Finished && finished_text.empty()) {
            finished_text = box->ProgressText();
            gui::PostMessage(box, platform::WM_COMMAND, uitoolkit::IDCANCEL, 0);
        }
    });
    driver.start(20);
    Command(CUtilitiesWnd::kCmdBackup);  // the listing runs elsewhere; the box comes after it
    // Waits for the box to close as well, so that no modal loop is left when the driver stops.
    testsupport::ProcessUntil([&] { return !finished_text.empty() && !apps::CApkMsgBox::Open(); }, 20000);
    driver.stop();
    EXPECT_EQ(finished_text, "应用备份操作已经成功完成");
    // The folder has the tablet's name without its outer spaces, and the files are named after the
    // package rather than the original APK.
    const std::string folder = shell::App().DataDir + "backup/SimTab 7/";
    EXPECT_EQ(testsupport::ReadFile(folder + "com.example.demo-1.apk"), testsupport::ReadFile(std::string(TEST_APK_DIR) + "/demo.apk"));
    EXPECT_EQ(testsupport::ReadFile(folder + "com.ruroz.notes-1.apk"), testsupport::ReadFile(std::string(TEST_APK_DIR) + "/notes.apk"));
    EXPECT_FALSE(page->HasPendingWork());

    // Reboot: the waiting window gets the result and its buttons back.
    tabletsim::TabletFaults faults;
    // Keeps the tablet away for a short time, so that the restart is seen as a disconnection and a
    // return.
    faults.reboot_downtime_ms = 300;
    tablet->State().SetFaults(faults);
    std::vector<std::string> texts;
    WhileHandling(
        [&] {
            uitoolkit::CMessageWindow* open = uitoolkit::CMessageWindow::Open();
            if (!open) return false;
            // Notes a text only when it changes, so the last one is the final state however often
            // the timer fired.
            if (texts.empty() || texts.back() != open->MessageText()) texts.push_back(open->MessageText());
            // Disabled buttons mean that the restart is still under way; OK is posted only once
            // they are enabled.
            if (!open->MessageButtonsEnabled()) return false;
            gui::PostMessage(open, platform::WM_COMMAND, uitoolkit::IDOK, 0);
            return true;
        },
        [&] { Command(CUtilitiesWnd::kCmdReboot); });
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(texts.back(), "平板已经成功重启。");  // in the waiting window, its buttons enabled again
    EXPECT_TRUE(rig.adb.WaitForDevices({tablet->Serial() + "\tdevice"}));
}

}  // namespace
