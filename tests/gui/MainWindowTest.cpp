#include "shell/VErurizAve.h"

#include <gtest/gtest.h>

#include "tests/support/ProcessEvents.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <QApplication>
#include <QMenu>

#include <optional>
#include <thread>

#include "common/StringTable.h"
#include "pagebase/AppMessages.h"
#include "platform/NamedMutex.h"
#include "platform/UsbAdbInterfaces.h"
#include "platform/WindowEndpoint.h"
#include "process/Redirector.h"
#include "shell/SingleInstance.h"
#include "tests/support/PrivateRuntime.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/ScopedEnv.h"
#include "tools/tabletsim/SysfsUsbDevice.h"
#include "uitoolkit/PopupWindows.h"
#include "uitoolkit/SkinImages.h"

namespace {

using testsupport::ProcessUntil;

using shell::VErurizAve;

// The main window without the home page's connection flow (it would restart adb servers).
shell::CHomeWnd::Timing NoFlow() {
    shell::CHomeWnd::Timing timing;
    timing.start_flow = false;
    return timing;
}

class MainWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH));
        common::App().ProductCaption = common::kProductCaption;
        platform::OverrideUsbSysfsRoot(sysfs.Path());
        window.Initialise();
    }
    void TearDown() override {
        platform::OverrideUsbSysfsRoot("");
        uitoolkit::CloseSkinLibrary();
    }
    static QPoint NavigationCentre(int index) {
        return {VErurizAve::kNavigationLeft + index * VErurizAve::kNavigationItemWidth + 60, 57};
    }

    testsupport::PrivateRuntime runtime;
    testsupport::ProgramFolder program;
    testsupport::TempFolder home;
    // Members are built in the order written: home before the variable that takes its path, and
    // the window last, when HOME already points to the temporary folder. They are destroyed in
    // reverse, so the window goes before the folders it uses.
    testsupport::ScopedEnv home_env{"HOME", home.Path()};
    testsupport::TempFolder sysfs;
    VErurizAve window{NoFlow()};
};

TEST_F(MainWindowTest, TheShapeAndTheHomePageAtStart) {
    EXPECT_EQ(window.width(), 1020);
    EXPECT_EQ(window.VisiblePage(), 0);
    EXPECT_EQ(window.StatusText(), "设备未连接");
    // The corner pixel lies outside the window's shape.
    EXPECT_FALSE(window.mask().contains(QPoint(0, 0)));
    EXPECT_EQ(VErurizAve::Instance(), &window);
    // The task bar and Alt+Tab show the program's own icon.
    QImage icon;
    ASSERT_TRUE(uitoolkit::LoadPngResource(icon, 300, true));
    // Both sides are converted to one format, since images with equal pixels but different formats
    // would not compare equal.
    EXPECT_EQ(window.windowIcon().pixmap(icon.size()).toImage().convertToFormat(QImage::Format_ARGB32),
              icon.convertToFormat(QImage::Format_ARGB32));
}

TEST_F(MainWindowTest, NavigationShowsExactlyOnePage) {
    gui::SendMessage(&window, platform::WM_COMMAND, 3005, 0);
    EXPECT_EQ(window.VisiblePage(), 4);
    QTest::mousePress(&window, Qt::LeftButton, {}, NavigationCentre(2));
    ASSERT_TRUE(ProcessUntil([&] { return window.VisiblePage() == 2; }));
    int visible = 0;
    for (int i = 0; i < pagebase::kPageCount; ++i) visible += !window.Page(i)->isHidden();
    EXPECT_EQ(visible, 1);
}

// The pages out of sight are made once both store pages have loaded; one asked for before is
// made at once, and the others wait.
TEST_F(MainWindowTest, ThePagesOutOfSightAreMadeOnceTheStorePagesHaveLoaded) {
    EXPECT_FALSE(window.HiddenPagesMade());
    EXPECT_NE(window.Page(pagebase::kToolsPageIndex), nullptr);
    gui::SendMessage(&window, pagebase::kMsgStorePageLoaded, 0, 0);
    EXPECT_FALSE(window.HiddenPagesMade());
    gui::SendMessage(&window, pagebase::kMsgStorePageLoaded, 0, 0);
    EXPECT_TRUE(window.HiddenPagesMade());
    EXPECT_EQ(window.VisiblePage(), 0);
}

TEST_F(MainWindowTest, StatusTextByStringNumber) {
    gui::SendMessage(&window, pagebase::kMsgStatusText, 218, 0);
    EXPECT_EQ(window.StatusText(), "设备已连接");
    gui::SendMessage(&window, pagebase::kMsgStatusText, 99999, 0);
    EXPECT_EQ(window.StatusText(), "设备已连接");
    // A text that names a number gets it from lparam: the refused adb server's port.
    gui::SendMessage(&window, pagebase::kMsgStatusText, 347, 5038);
    EXPECT_NE(window.StatusText().find("端口 5038 被其他用户"), std::string::npos) << window.StatusText();
    // An operation's result gives way to the connection's state once its time is up.
    gui::SendMessage(&window, platform::WM_TIMER, shell::VErurizAve::kStatusReturnTimer, 0);
    EXPECT_EQ(window.StatusText(), "设备已连接");
    gui::SendMessage(&window, pagebase::kMsgStatusText, 351, 0);
    gui::SendMessage(&window, pagebase::kMsgStatusText, 141, 0);  // the tablet went meanwhile: said at once
    EXPECT_EQ(window.StatusText(), "设备未连接");
}

TEST_F(MainWindowTest, TheToolsPageGetsTheDeviceName) {
    const auto* name = reinterpret_cast<const std::string*>(gui::SendMessage(&window, pagebase::kMsgDeviceName, 0, 0));
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(*name, "    ");  // no device yet
    window.HomePage()->PreviewState(shell::CHomeWnd::kConnected, {"SimTab 7", "4.4.2", "", "", ""}, {}, 218);
    name = reinterpret_cast<const std::string*>(gui::SendMessage(&window, pagebase::kMsgDeviceName, 0, 0));
    EXPECT_EQ(*name, "SimTab 7");
}

TEST_F(MainWindowTest, ClosingSetsShuttingDownAndEndsTheWindow) {
    gui::SendMessage(&window, pagebase::kMsgCloseAllowed, 0, 0);
    EXPECT_FALSE(window.CloseAllowed());
    gui::SendMessage(&window, pagebase::kMsgCloseAllowed, 1, 0);
    EXPECT_TRUE(window.CloseAllowed());
    QTimer::singleShot(0, [&] { QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(1005, 12)); });
    EXPECT_EQ(window.DoModal(), 1);
    EXPECT_TRUE(process::ShuttingDown.load());
    process::ShuttingDown = false;
}

// While closing is disabled (1129, a flash running) the close button does nothing and the
// system menu's close entry is greyed.
TEST_F(MainWindowTest, WhileClosingIsDisabledNeitherTheButtonNorTheMenuCloses) {
    gui::SendMessage(&window, pagebase::kMsgCloseAllowed, 0, 0);
    std::optional<bool> close_entry_enabled;
    QTimer::singleShot(0, [&] {
        QTest::mouseClick(&window, Qt::LeftButton, {}, QPoint(1005, 12));
        QTimer::singleShot(100, [&] {
            if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget())) {
                close_entry_enabled = menu->actions().front()->isEnabled();
                menu->close();
            }
        });
        window.WindowProc(platform::WM_CONTEXTMENU, 0, platform::MakeLParam(300, 12));  // runs the menu
        window.EndDialog(7);
    });
    EXPECT_EQ(window.DoModal(), 7);
    EXPECT_FALSE(process::ShuttingDown.load());
    ASSERT_TRUE(close_entry_enabled.has_value());
    EXPECT_FALSE(*close_entry_enabled);
    gui::SendMessage(&window, pagebase::kMsgCloseAllowed, 1, 0);
}

// The desktop's close (Alt+F4, the taskbar) is the close button: the same flow, and nothing
// while closing is disabled.
TEST_F(MainWindowTest, TheDesktopsCloseGoesThroughTheCloseFlow) {
    gui::SendMessage(&window, pagebase::kMsgCloseAllowed, 0, 0);
    QTimer::singleShot(0, [&] { window.close(); });
    QTimer::singleShot(100, [&] { window.EndDialog(7); });
    EXPECT_EQ(window.DoModal(), 7);
    EXPECT_FALSE(process::ShuttingDown.load());

    gui::SendMessage(&window, pagebase::kMsgCloseAllowed, 1, 0);
    QTimer::singleShot(0, [&] { window.close(); });
    EXPECT_EQ(window.DoModal(), 1);
    EXPECT_TRUE(process::ShuttingDown.load());
    process::ShuttingDown = false;
}

// The help entry opens the help pages with the desktop's browser: through the seam.
TEST_F(MainWindowTest, HelpOpensWithTheDesktop) {
    testsupport::RecordingDialogs desktop;
    gui::SendMessage(&window, platform::WM_COMMAND, pagebase::kCmdHelp, 0);
    EXPECT_EQ(desktop.calls, std::vector<std::string>{"open https://ruroz.example/help"});
}

// A desktop without a browser: the user is told so, with the address, in the suite's window.
TEST_F(MainWindowTest, WithoutABrowserTheHelpSaysWhereItIs) {
    testsupport::RecordingDialogs desktop;
    desktop.desktop_opens = false;
    std::string told;
    QTimer::singleShot(30, [&] {
        if (uitoolkit::CMessageWindow* open = uitoolkit::CMessageWindow::Open()) {
            told = open->MessageText();
            gui::PostMessage(open, platform::WM_COMMAND, uitoolkit::IDOK, 0);
        }
    });
    gui::SendMessage(&window, platform::WM_COMMAND, pagebase::kCmdHelp, 0);
    EXPECT_EQ(told, common::LoadString(460, "https://ruroz.example/help"));
}

// Without a notification area (none exists here) a hidden window could not come back.
TEST_F(MainWindowTest, ToTheNotificationAreaMinimisesWhenThereIsNone) {
    window.show();
    gui::SendMessage(&window, platform::WM_COMMAND, pagebase::kCmdToTray, 0);
    EXPECT_TRUE(window.isVisible());
    EXPECT_TRUE(window.isMinimized());
}

// The update link: right-aligned at x 1005, in 0x666666.
TEST_F(MainWindowTest, TheUpdateLinksPlaceAndColour) {
    const QImage image = window.grab().toImage();
    // Taken to the right of the link, where only the status line's background shows.
    const QColor background = image.pixelColor(1010, 686);
    int rightmost = 0, darkest = 255;
    for (int x = 700; x < 1012; ++x)  // the window's own edge lies beyond
        for (int y = 672; y < 698; ++y) {  // the status line, without its border
            const QColor pixel = image.pixelColor(x, y);
            if (pixel == background) continue;
            rightmost = std::max(rightmost, x);
            // Smoothed glyph edges mix the text colour with the lighter background, so the darkest
            // red found is that of the pure text colour.
            darkest = std::min(darkest, pixel.red());
        }
    // The last glyph may end a few pixels short of the edge, so 995 to 1004 is accepted. If
    // nothing was drawn, rightmost is still 0 and this fails.
    EXPECT_GE(rightmost, 995);
    EXPECT_LT(rightmost, 1005);
    EXPECT_EQ(darkest, 0x66);
}

// A downloads page that is busy.
class BusyPage : public pagebase::CNaviDialog {
public:
    using CNaviDialog::CNaviDialog;
    // Pending work is what makes the close flow ask before it ends the window.
    bool HasPendingWork() const override { return true; }
};

class BusyMainWindow : public VErurizAve {
public:
    BusyMainWindow() : VErurizAve(NoFlow()) {}

protected:
    pagebase::CNaviDialog* CreatePage(int index) override {
        return index == 6 ? new BusyPage(this) : VErurizAve::CreatePage(index);
    }
};

TEST_F(MainWindowTest, ClosingWhileWorkRunsAsksFirst) {
    BusyMainWindow busy;
    busy.Initialise();
    ASSERT_NE(busy.Page(6), nullptr);  // made at once, as it is once the store pages have loaded
    // Clicks a button of the question once it is open (0: Cancel, 1: OK).
    const auto answer = [&](int button_from_right) {
        auto* poll = new QTimer(&busy);
        QObject::connect(poll, &QTimer::timeout, [poll, button_from_right] {
            auto* question = uitoolkit::CMessageWindow::Open();
            if (!question || !question->InModalLoop()) return;
            poll->stop();
            poll->deleteLater();
            QTest::mouseClick(question, Qt::LeftButton, {},
                              QPoint(question->width() - 12 - 40 - button_from_right * 90, question->height() - 22));
        });
        poll->start(20);
    };
    // The first close is declined; once it has been, the second is confirmed.
    answer(0);
    gui::PostMessage(&busy, platform::WM_COMMAND, pagebase::kCmdClose, 0);
    auto* second = new QTimer(&busy);
    QObject::connect(second, &QTimer::timeout, [&, second] {
        if (uitoolkit::CMessageWindow::Open()) return;  // the first question is still open
        second->stop();
        EXPECT_FALSE(process::ShuttingDown.load());
        answer(1);
        gui::PostMessage(&busy, platform::WM_COMMAND, pagebase::kCmdClose, 0);
    });
    QTimer::singleShot(100, &busy, [second] { second->start(20); });
    EXPECT_EQ(busy.DoModal(), 1);
    EXPECT_TRUE(process::ShuttingDown.load());
    process::ShuttingDown = false;
}

TEST_F(MainWindowTest, AnArrivingTabletHasItsVendorRegistered) {
    tabletsim::SysfsUsbDevice tablet;
    tablet.root = sysfs.Path();
    tablet.vendor_id = 0x1f3a;
    tablet.Plug();
    // The file is written into the temporary HOME some time after the plugging, so the test waits
    // for its exact content.
    ASSERT_TRUE(ProcessUntil([&] { return testsupport::ReadFile(home / ".android/adb_usb.ini") == "\n0x1f3a"; }));
}

TEST_F(MainWindowTest, ASecondInstanceHandsThePathToThisWindow) {
    bool existed = false;
    auto mutex = platform::NamedMutex::Create(common::kAppMutexName, &existed);
    std::atomic<bool> done{false};
    std::thread second([&] {
        shell::ClaimSingleInstance({"RiderIruv", "-path", "/home/u/固件.img"});
        done = true;
    });
    ASSERT_TRUE(ProcessUntil([&] { return done.load() && window.HandedOverFirmwarePath() == "/home/u/固件.img"; }));
    second.join();
    EXPECT_TRUE(ProcessUntil([&] { return window.isVisible(); }));
}

// A second instance that knocks while the first is closing must not hang either of them.
TEST(MainWindowCloseTest, ASecondInstanceKnockingWhileTheWindowCloses) {
    testsupport::PrivateRuntime runtime;
    testsupport::ProgramFolder program;
    testsupport::TempFolder sysfs;
    platform::OverrideUsbSysfsRoot(sysfs.Path());
    ASSERT_TRUE(uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH));
    for (int repeat = 0; repeat < 3; ++repeat) {
        auto closing = std::make_unique<VErurizAve>(NoFlow());
        closing->Initialise();
        std::atomic<bool> knocked{false};
        std::thread second([&] {
            if (const auto found = platform::WindowEndpointClient::Find(common::kMainWindowClass)) {
                found->BringForward();
                found->SendMessage(platform::WM_USER + 103, 0, 0);
            }
            knocked = true;
        });
        // This thread handles no messages meanwhile, as when it is busy closing the window.
        std::this_thread::sleep_for(std::chrono::milliseconds(100 * repeat));
        closing.reset();
        second.join();
        EXPECT_TRUE(knocked.load());
    }
    uitoolkit::CloseSkinLibrary();
    platform::OverrideUsbSysfsRoot("");
}

}  // namespace
