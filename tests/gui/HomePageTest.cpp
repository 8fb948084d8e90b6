#include "shell/HomePage.h"

#include <gtest/gtest.h>

#include "tests/support/ProcessEvents.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <mutex>
#include <vector>

#include "devicelink/ADBSocketMan.h"
#include "platform/UsbAdbInterfaces.h"
#include "shell/AppMessages.h"
#include "shell/VErurizAve.h"
#include "shell/common/ProcessHelpers.h"
#include "tests/support/PrivateRuntime.h"
#include "platform/ProcessList.h"
#include "tests/support/RealAdb.h"
#include "tests/support/WaitUntil.h"
#include "tools/tabletsim/SimulatedTablet.h"
#include "tools/tabletsim/SysfsUsbDevice.h"
#include "uitoolkit/SkinImages.h"

namespace {

using shell::CHomeWnd;

template <typename Condition>
bool ProcessUntil(Condition condition, int limit_ms = 30000) {
    return testsupport::ProcessUntil(condition, limit_ms);
}

CHomeWnd::Timing ShortTiming() {
    CHomeWnd::Timing timing;
    timing.detect_rounds = 15;
    timing.companion_rounds = 6;
    timing.companion_pause_ms = 100;
    timing.follow_up_ms = 300;
    return timing;
}

// The main window, with the messages it received written down.
class RecordingMainWindow : public shell::VErurizAve {
public:
    RecordingMainWindow() : VErurizAve(ShortTiming()) {}
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override {
        if (message == shell::kMsgDeviceGone || message == shell::kMsgInstalledListReady) {
            std::lock_guard guard(lock);
            received.push_back(message);
        }
        return VErurizAve::WindowProc(message, wparam, lparam);
    }
    int Count(std::uint32_t message) {
        std::lock_guard guard(lock);
        return static_cast<int>(std::count(received.begin(), received.end(), message));
    }
    std::mutex lock;
    std::vector<std::uint32_t> received;
};

// Real adb, simulated tablets under a test sysfs root, the companion channel, the skin.
class HomePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH));
        shell::App().ProductCaption = shell::kProductCaption;
        adb.Program().Install("DuzorireZizevu.apk", std::string(PROGRAM_DIR) + "/DuzorireZizevu.apk");
        platform::OverrideUsbSysfsRoot(sysfs.Path());
        devicelink::CompanionChannel = new devicelink::ADBSocketMan(adb.CompanionSocket(), 500);
    }
    void TearDown() override {
        window.reset();
        delete devicelink::CompanionChannel;
        devicelink::CompanionChannel = nullptr;
        platform::OverrideUsbSysfsRoot("");
        uitoolkit::CloseSkinLibrary();
    }
    std::unique_ptr<tabletsim::SimulatedTablet> Tablet(const std::string& usb_port, bool companion) {
        tabletsim::SimulatedTabletOptions options;
        options.adb_server_port = adb.ServerPort();
        options.sysfs_root = sysfs.Path();
        options.usb_port = usb_port;
        auto tablet = std::make_unique<tabletsim::SimulatedTablet>(options);
        if (companion) tablet->State().InstallCompanion(true);
        return tablet;
    }
    void OpenWindow() {
        window = std::make_unique<RecordingMainWindow>();
        window->Initialise();
    }
    CHomeWnd& Home() { return *window->HomePage(); }

    testsupport::PrivateRuntime runtime;
    testsupport::RealAdb adb;
    testsupport::TempFolder sysfs;
    std::unique_ptr<RecordingMainWindow> window;
};

TEST_F(HomePageTest, ATabletWithItsCompanionRunningConnects) {
    auto tablet = Tablet("1-1", true);
    ASSERT_TRUE(tablet->Start());
    OpenWindow();
    ASSERT_TRUE(ProcessUntil([&] { return Home().HomeState() == CHomeWnd::kConnected; }));
    EXPECT_EQ(Home().Details().mode, tablet->State().model);
    EXPECT_EQ(Home().Figures().sd_total, tablet->State().sd_total_kb);
    EXPECT_EQ(window->VisiblePage(), 0);
    ASSERT_TRUE(ProcessUntil([&] { return window->Count(shell::kMsgInstalledListReady) == 1; }));
    EXPECT_EQ(window->StatusText(), "设备已连接");
}

TEST_F(HomePageTest, TheCompanionIsInstalledWhenMissing) {
    auto tablet = Tablet("1-1", false);
    ASSERT_TRUE(tablet->Start());
    OpenWindow();
    ASSERT_TRUE(ProcessUntil([&] { return Home().HomeState() == CHomeWnd::kConnected; }, 60000));
    EXPECT_TRUE(tablet->State().CompanionInstalled());
    EXPECT_TRUE(tablet->State().CompanionRunning());
    EXPECT_EQ(Home().StatusText(), "正在获取设备信息，请稍候……");  // string 209, after the install
    EXPECT_EQ(window->StatusText(), "设备已连接");
}

TEST_F(HomePageTest, UnpluggingShowsTheWelcomeViewAndTellsTheMainWindow) {
    auto tablet = Tablet("1-1", true);
    ASSERT_TRUE(tablet->Start());
    OpenWindow();
    ASSERT_TRUE(ProcessUntil([&] { return Home().HomeState() == CHomeWnd::kConnected; }));
    tablet->Unplug();
    ASSERT_TRUE(ProcessUntil([&] { return Home().HomeState() == CHomeWnd::kNotConnected; }));
    ASSERT_TRUE(ProcessUntil([&] { return window->Count(shell::kMsgDeviceGone) >= 1; }));
    EXPECT_EQ(window->StatusText(), "设备未连接");
}

TEST_F(HomePageTest, TwoTabletsAreNotConnected) {
    auto first = Tablet("1-1", true);
    auto second = Tablet("1-2", true);
    second->State().serial = "SIM0002";  // two tablets, two interfaces
    ASSERT_TRUE(first->Start());
    OpenWindow();
    ASSERT_TRUE(ProcessUntil([&] { return Home().HomeState() == CHomeWnd::kConnected; }));
    ASSERT_TRUE(second->Start());  // the second arrival: the detection sees two interfaces
    ASSERT_TRUE(ProcessUntil([&] { return Home().HomeState() == CHomeWnd::kNotConnected; }));
    ASSERT_TRUE(ProcessUntil([&] { return window->Count(shell::kMsgDeviceGone) >= 1; }));
}

TEST_F(HomePageTest, ACompanionThatNeverAnswersEndsInTheWelcomeView) {
    auto tablet = Tablet("1-1", true);
    tabletsim::TabletFaults silent;
    silent.companion_silent = true;
    tablet->State().SetFaults(silent);
    ASSERT_TRUE(tablet->Start());
    OpenWindow();
    ASSERT_TRUE(ProcessUntil([&] { return Home().HomeState() == CHomeWnd::kConnecting; }));
    ASSERT_TRUE(ProcessUntil([&] { return Home().HomeState() == CHomeWnd::kNotConnected; }, 60000));
}

// The first argument of each stand-in adb of this user still running.
std::vector<std::string> RunningAdbCommands() {
    std::vector<std::string> commands;
    for (const auto& process : platform::ListOwnProcesses()) {
        if (process.name != "adb") continue;
        const std::string command_line = testsupport::ReadFile("/proc/" + std::to_string(process.pid) + "/cmdline");
        const auto first = command_line.find('\0');
        if (first == std::string::npos) continue;
        commands.push_back(command_line.substr(first + 1, command_line.find('\0', first + 1) - first - 1));
    }
    std::sort(commands.begin(), commands.end());
    return commands;
}

// Closing while a worker waits inside an adb call: the page goes at once and leaves no adb
// child of its own behind (the server it started is meant to outlive it).
TEST(HomePageShutdownTest, DestroyingThePageWhileAWorkerIsInsideAnAdbCall) {
    struct Case {
        const char* hanging;  // the adb command that never ends
        const char* behaviour_variable;
        int start_service_timeout_ms;
    } cases[] = {
        {"shell", "RUNNER_CHILD_ADB_shell", 60000},      // the start-up thread, starting the companion service
        {"install", "RUNNER_CHILD_ADB_install", 300},    // the companion worker, installing the companion
    };
    testsupport::PrivateRuntime runtime;
    testsupport::TempFolder sysfs;
    ASSERT_TRUE(uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH));
    platform::OverrideUsbSysfsRoot(sysfs.Path());
    tabletsim::SysfsUsbDevice{sysfs.Path()}.Plug();
    for (const auto& c : cases) {
        testsupport::ProgramFolder program;
        std::filesystem::copy_file(RUNNER_CHILD_PATH, program / "adb");  // a copy: processes are told by file name
        shell::App().ProductCaption = shell::kProductCaption;
        testsupport::ScopedEnv record("RUNNER_CHILD_RECORD", program / "record");
        testsupport::ScopedEnv server("RUNNER_CHILD_ADB_start_server", "sleep 60000");
        testsupport::ScopedEnv hang(c.behaviour_variable, "sleep 60000");
        devicelink::CompanionChannel = new devicelink::ADBSocketMan(program / "companion.sock", 500);
        CHomeWnd::Timing timing = ShortTiming();
        timing.start_service_timeout_ms = c.start_service_timeout_ms;
        auto window = std::make_unique<shell::VErurizAve>(timing);
        window->Initialise();
        EXPECT_TRUE(ProcessUntil([&] {
            return testsupport::ReadFile(program / "record").find(std::string("[") + c.hanging + "]") != std::string::npos;
        })) << c.hanging;
        ASSERT_TRUE(ProcessUntil([&] { return RunningAdbCommands().size() == 2; })) << c.hanging;
        window.reset();
        EXPECT_TRUE(testsupport::WaitUntil([] { return RunningAdbCommands() == std::vector<std::string>{"start-server"}; }))
            << c.hanging << ": " << RunningAdbCommands().size() << " left";
        shell::KillAdbProcesses();
        delete devicelink::CompanionChannel;
        devicelink::CompanionChannel = nullptr;
    }
    platform::OverrideUsbSysfsRoot("");
    uitoolkit::CloseSkinLibrary();
}

}  // namespace
