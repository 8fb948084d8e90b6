#include "notifier/RezoRiveroApp.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <climits>
#include <filesystem>
#include <functional>
#include <utility>
#include <string>

#include "platform/NamedMutex.h"
#include "platform/WindowEndpoint.h"
#include "shell/SingleInstance.h"
#include "tests/support/DiagnosticsCapture.h"
#include "tests/support/PrivateRuntime.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ProgramRuns.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "uitoolkit/SkinImages.h"

namespace {

namespace fs = std::filesystem;
using notifier::CRezoRiveroDlg;

// Whole-number division: a button from 280 to 397 and from 226 to 260 is clicked at 338, 243.
QPoint CentreOf(const gui::RECT& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

constexpr int kShortWaitMs = 300;

// The window, counting the close commands it gets.
class CountingNotifier : public CRezoRiveroDlg {
public:
    using CRezoRiveroDlg::CRezoRiveroDlg;
    // Counted before the message is passed on, so the count is already right when the base class
    // acts on the command.
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override {
        if (message == platform::WM_COMMAND && wparam == 2) ++closeCommands;
        return CRezoRiveroDlg::WindowProc(message, wparam, lparam);
    }
    int closeCommands = 0;
};

class NotifierTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH));
        program.Install("Zorizi_Ziv.so", SKIN_LIBRARY_PATH);
        // The timer fires in whatever event loop this thread is running, the window's modal loop
        // included. That is how test code gets to run while DoModal blocks its caller.
        QObject::connect(&driver, &QTimer::timeout, [this] {
            for (QWidget* widget : QApplication::topLevelWidgets())
                if (auto* window = dynamic_cast<CRezoRiveroDlg*>(widget); window && window->InModalLoop() && onWindow) onWindow(*window);
        });
        // onWindow is called again at each tick for as long as the window stays open, so a
        // function that must act once has to remember that it did.
        driver.start(20);
    }
    void TearDown() override { uitoolkit::CloseSkinLibrary(); }

    // A stand-in RiderIruv that writes down its start, arguments and working directory.
    void InstallStandIn() {
        // The line holds the number of arguments and the working directory. It is appended, so a
        // second start would show as a second line, and the file lies beside the script whatever
        // directory it was started from.
        testsupport::WriteFile(program / "RiderIruv", "#!/bin/sh\necho \"started $# $(pwd)\" >> \"$(dirname \"$0\")/rider-record\"\n");
        ::chmod((program / "RiderIruv").c_str(), 0755);
    }
    // Tests expect an empty text here as long as nothing was started and the file does not exist.
    std::string Record() const { return testsupport::ReadFile(program / "rider-record"); }
    // Dir() ends in a slash; parent_path takes off just that slash, which gives the folder as pwd
    // prints it. The 0 stands for a start without arguments.
    std::string ExpectedRecord() const { return "started 0 " + fs::path(program.Dir()).parent_path().string() + "\n"; }

    testsupport::PrivateRuntime runtime;
    testsupport::ProgramFolder program;
    QTimer driver;
    std::function<void(CRezoRiveroDlg&)> onWindow;
};

// The ways the window ends: its start button (1), its close button (2), the wait running out
// without a press (2); a press anywhere holds the wait until its release.
TEST_F(NotifierTest, HowTheWindowEnds) {
    const struct {
        const char* name;
        std::function<void(CRezoRiveroDlg&)> act;
        int result;
    } cases[] = {
        {"start button", [](CRezoRiveroDlg& w) { QTest::mouseClick(&w, Qt::LeftButton, {}, CentreOf(w.ButtonLabelled("启动Ruroz助手")->rect)); }, 1},
        {"close button", [](CRezoRiveroDlg& w) { QTest::mouseClick(&w, Qt::LeftButton, {}, CentreOf(w.ButtonLabelled("")->rect)); }, 2},
        {"no press", [](CRezoRiveroDlg&) {}, 2},
    };
    for (const auto& c : cases) {
        // Set before DoModal, which does not come back until the window has ended.
        onWindow = c.act;
        CRezoRiveroDlg window(kShortWaitMs);
        EXPECT_EQ(window.DoModal(), c.result) << c.name;
    }

    // Held on the picture and on a text for longer than the wait: still open; released: the
    // wait starts again and ends it.
    for (const bool on_picture : {true, false}) {
        CountingNotifier window(kShortWaitMs);
        bool held_open = false, pressed = false;
        onWindow = [&](CRezoRiveroDlg& w) {
            // The window stays open for a while after the release and the timer keeps calling.
            // Without this flag each tick would press again and start the wait anew, and the
            // window would not end.
            if (std::exchange(pressed, true)) return;
            const QPoint where = CentreOf(on_picture ? w.Picture().rect : w.Text(2).rect);
            QTest::mousePress(&w, Qt::LeftButton, {}, where);
            // Three times the wait, 900 ms, with events processed throughout, so a wait that was
            // still running would run out here.
            QTest::qWait(3 * kShortWaitMs);
            // Read before the release, because the release starts the wait again.
            held_open = window.closeCommands == 0 && !w.WaitRunning();
            QTest::mouseRelease(&w, Qt::LeftButton, {}, where);
        };
        // Nothing presses a button here, so the 2 comes from the wait that began anew at the
        // release.
        EXPECT_EQ(window.DoModal(), 2) << on_picture;
        EXPECT_TRUE(held_open) << on_picture;
    }
}

// The layout: bottom right of the work area, the texts one under the other at x 150.
TEST_F(NotifierTest, WhereThingsAre) {
    CRezoRiveroDlg window;
    // Lays the window out without entering a modal loop, so its geometry can be read directly.
    window.Initialise();
    const QRect area = QGuiApplication::primaryScreen()->availableGeometry();
    // Qt's bottomRight is the last pixel inside a rectangle, and both sides use it. In a work area
    // of 1000 by 800 from the origin that is 999, 799, and a window of 422 by 282 starts at 578,
    // 518.
    EXPECT_EQ(window.geometry().bottomRight(), area.bottomRight());
    EXPECT_EQ(window.size(), QSize(422, 282));
    EXPECT_EQ(window.Picture().rect.left, 28);
    EXPECT_EQ(window.Picture().rect.top, 68);
    EXPECT_EQ(window.Text(0).rect.top, 74);
    EXPECT_EQ(window.Text(1).rect.top, 116);
    for (int index = 0; index < 4; ++index) EXPECT_EQ(window.Text(index).rect.left, 150) << index;
    // The last two texts have no fixed top: each starts 9 below the end of the one before, so a
    // taller text pushes the next one down. One that ends at 140 puts the next at 149.
    for (int index = 2; index < 4; ++index) EXPECT_EQ(window.Text(index).rect.top, window.Text(index - 1).rect.bottom + 9) << index;
    const auto* start = window.ButtonLabelled("启动Ruroz助手");
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(start->rect.left, 280);
    EXPECT_EQ(start->rect.top, 226);
    EXPECT_EQ(start->rect.right, 397);
    EXPECT_EQ(start->rect.bottom, 260);
}

// The start button starts RiderIruv once from the notifier's folder, whatever the current
// directory; the close button and the wait start nothing; a start that fails leaves a line.
TEST_F(NotifierTest, StartingRiderIruv) {
    InstallStandIn();
    testsupport::TempFolder elsewhere;
    char before[PATH_MAX];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    // The test moves to a folder that is not the notifier's, so a start that merely inherited the
    // current directory would put the wrong path in the record.
    ASSERT_EQ(::chdir(elsewhere.Path().c_str()), 0);
    // The order matters: the record is kept from case to case, so the one that starts something
    // has to come last. A null function leaves onWindow empty, and the timer then does nothing.
    const struct {
        const char* name;
        std::function<void(CRezoRiveroDlg&)> act;
        bool started;
    } cases[] = {
        {"close button", [](CRezoRiveroDlg& w) { QTest::mouseClick(&w, Qt::LeftButton, {}, CentreOf(w.ButtonLabelled("")->rect)); }, false},
        {"no press", nullptr, false},
        {"start button", [](CRezoRiveroDlg& w) { QTest::mouseClick(&w, Qt::LeftButton, {}, CentreOf(w.ButtonLabelled("启动Ruroz助手")->rect)); }, true},
    };
    for (const auto& c : cases) {
        onWindow = c.act;
        EXPECT_EQ(notifier::RunRezoRivero(kShortWaitMs), 0) << c.name;
        if (c.started) {
            EXPECT_TRUE(testsupport::WaitUntil([&] { return Record() == ExpectedRecord(); })) << c.name;
        }
        // Compares the whole record, so a second start would fail here through its extra line.
        EXPECT_EQ(Record(), c.started ? ExpectedRecord() : "") << c.name;
    }

    fs::remove(program / "RiderIruv");
    testsupport::DiagnosticsCapture lines;
    // The start button again, this time with no program left to start. The run still returns 0;
    // the failure shows only in the diagnostics.
    onWindow = cases[2].act;
    EXPECT_EQ(notifier::RunRezoRivero(kShortWaitMs), 0);
    // rfind from position 0 tests whether the text starts with this, so more may follow the path.
    EXPECT_EQ(lines.Text().rfind("RezoRivero could not start " + program.Dir() + "RiderIruv", 0), 0u) << lines.Text();
    // The current directory belongs to the whole process, so it is put back for the tests that
    // follow and before the temporary folder goes.
    ASSERT_EQ(::chdir(before), 0);
}

// As processes: with RiderIruv running the notifier ends without a window; a second notifier
// brings the first one's window forward and ends.
TEST_F(NotifierTest, TheNotifierAsAProcess) {
    {
        bool existed = false;
        const auto rider = platform::NamedMutex::Create(common::kAppMutexName, &existed);
        ASSERT_TRUE(rider);
        auto child = testsupport::Start({std::string(PROGRAM_DIR) + "/RezoRivero"});
        ASSERT_TRUE(child);
        bool window_seen = false;
        EXPECT_TRUE(testsupport::WaitUntil([&] {
            window_seen = window_seen || platform::WindowEndpointClient::Find(notifier::kNotifierWindowClass).has_value();
            return child->HasEnded();
        }, 30000));
        EXPECT_EQ(testsupport::ExitCodeOf(*child), 0);
        EXPECT_FALSE(window_seen);
    }

    std::unique_ptr<platform::ChildProcess> second;
    int secondExit = -2;
    bool restored = false;
    int ticksAfterEnd = 0;
    onWindow = [&](CRezoRiveroDlg& window) {
        if (!second) {
            window.showMinimized();
            second = testsupport::Start({std::string(PROGRAM_DIR) + "/RezoRivero"});
        }
        if (!second->HasEnded()) return;
        secondExit = testsupport::ExitCodeOf(*second);
        restored = !window.isMinimized();
        if (restored || ++ticksAfterEnd > 250) QTest::mouseClick(&window, Qt::LeftButton, {}, CentreOf(window.ButtonLabelled("")->rect));
    };
    EXPECT_EQ(notifier::RunRezoRivero(60000), 0);
    EXPECT_EQ(secondExit, 0);
    EXPECT_TRUE(restored);
    EXPECT_EQ(Record(), "");
}

}  // namespace
