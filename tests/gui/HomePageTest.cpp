#include "shell/HomePage.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>

#include <algorithm>

#include "tests/support/ProcessEvents.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "common/ProcessHelpers.h"
#include "common/StringTable.h"
#include "devicelink/ADBSocketMan.h"
#include "pagebase/AppMessages.h"
#include "platform/ChildProcess.h"
#include "platform/LoopbackSocket.h"
#include "platform/ProcessList.h"
#include "platform/UsbAdbInterfaces.h"
#include "shell/VErurizAve.h"
#include "tests/support/DiagnosticsCapture.h"
#include "tests/support/ModalAnswers.h"
#include "tests/support/PrivateRuntime.h"
#include "tests/support/RealAdb.h"
#include "tests/support/StandInAdbServer.h"
#include "tests/support/TabletRig.h"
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

// The main window, with the messages it received written down.
class RecordingMainWindow : public shell::VErurizAve {
public:
    explicit RecordingMainWindow(const CHomeWnd::Timing& timing = testsupport::ShortHomeTiming()) : VErurizAve(timing) {}
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override {
        if (message == pagebase::kMsgDeviceGone || message == pagebase::kMsgInstalledListReady) {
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
    void SetUp() override { ASSERT_TRUE(rig.SkinLoaded()); }
    void TearDown() override { window.reset(); }
    std::unique_ptr<tabletsim::SimulatedTablet> Tablet(const std::string& usb_port, bool companion,
                                                       tabletsim::TabletProfile profile = tabletsim::TabletProfile::kClassic) {
        return rig.Tablet(usb_port, companion, profile);
    }
    void OpenWindow(const CHomeWnd::Timing& timing = testsupport::ShortHomeTiming()) {
        window = std::make_unique<RecordingMainWindow>(timing);
        window->Initialise();
    }
    CHomeWnd& Home() { return *window->HomePage(); }

    testsupport::TabletRig rig;
    testsupport::RealAdb& adb = rig.adb;
    testsupport::TempFolder& sysfs = rig.sysfs;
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
    ASSERT_TRUE(ProcessUntil([&] { return window->Count(pagebase::kMsgInstalledListReady) == 1; }));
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

// A current tablet whose companion installs but never runs: the page stops asking it and
// shows the device and its storage from adb alone; plugged in again, the same.
TEST_F(HomePageTest, AModernTabletWithoutItsCompanionConnectsThroughAdbAlone) {
    testsupport::DiagnosticsCapture diagnostics;
    auto tablet = Tablet("1-1", false, tabletsim::TabletProfile::kModern);
    tablet->State().sd_total_kb = 62513152;
    tablet->State().sd_free_kb = 61279152;
    ASSERT_TRUE(tablet->Start());
    OpenWindow();
    for (int plugged = 0; plugged < 2; ++plugged) {
        ASSERT_TRUE(ProcessUntil([&] { return Home().HomeState() == CHomeWnd::kConnected; })) << plugged;
        EXPECT_EQ(Home().Details().mode, "Ruroz Pad 11");
        EXPECT_EQ(Home().Details().android_version, "13");
        EXPECT_EQ(Home().Figures().internal_total, tablet->State().internal_total_kb);
        EXPECT_EQ(Home().Figures().internal_free, tablet->State().internal_free_kb);
        EXPECT_EQ(Home().Figures().sd_total, 62513152u);
        EXPECT_EQ(window->StatusText(), "设备已连接");
        tablet->Unplug();  // as a hand does it: out, seen to be gone, in again
        ASSERT_TRUE(ProcessUntil([&] { return window->Count(pagebase::kMsgDeviceGone) >= plugged + 1; }));
        tablet->Plug();
    }
    EXPECT_FALSE(tablet->State().CompanionInstalled());  // installed, never started: taken off again
    EXPECT_FALSE(tablet->State().CompanionRunning());
    EXPECT_NE(diagnostics.Text().find("companion service did not start: the tablet is served by adb alone\n"), std::string::npos)
        << diagnostics.Text();
}

// The device view's file buttons open the window of the shared storage and of the card;
// without a card its button does nothing; the windows go when the tablet is disconnected.
TEST_F(HomePageTest, TheFileButtonsOpenTheTabletsStorages) {
    constexpr gui::WPARAM kSystemFiles = 1002, kSdFiles = 1003;
    for (const auto profile : {tabletsim::TabletProfile::kClassic, tabletsim::TabletProfile::kModern}) {
        auto tablet = Tablet("1-1", profile == tabletsim::TabletProfile::kClassic, profile);
        ASSERT_TRUE(tablet->Start());
        OpenWindow();
        ASSERT_TRUE(ProcessUntil([&] { return Home().HomeState() == CHomeWnd::kConnected; }));
        const bool card = tablet->State().sd_total_kb > 0;
        EXPECT_EQ(card, profile == tabletsim::TabletProfile::kClassic);
        for (const auto command : {kSystemFiles, kSdFiles}) gui::SendMessage(&Home(), platform::WM_COMMAND, command, 0);
        auto* shared = Home().FileWindow(files::TabletStorage::Shared);
        ASSERT_NE(shared, nullptr);
        ASSERT_TRUE(ProcessUntil([&] { return shared->Folder() == "/sdcard" && !shared->Listing(); }));
        auto* sd = Home().FileWindow(files::TabletStorage::SdCard);
        if (card) {
            ASSERT_NE(sd, nullptr);
            EXPECT_TRUE(ProcessUntil([&] { return sd->Folder() == "/storage/3A4B-1C2D" && !sd->Listing(); })) << sd->Folder();
        } else {
            EXPECT_EQ(sd, nullptr);
        }
        gui::SendMessage(&Home(), platform::WM_COMMAND, kSystemFiles, 0);  // again: the same window
        EXPECT_EQ(Home().FileWindow(files::TabletStorage::Shared), shared);
        testsupport::AnswerNextMessage(uitoolkit::IDOK);
        gui::SendMessage(&Home(), platform::WM_COMMAND, 1004, 0);  // disconnect
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(Home().FileWindow(files::TabletStorage::Shared), nullptr);
        window.reset();
    }
}

// A tablet adb lists but cannot use: the guide area says why, and the view moves on by itself
// once the user has done what it says (allowed debugging; replugged an offline tablet).
TEST_F(HomePageTest, WhyATabletDoesNotConnectIsShownUntilTheCauseIsGone) {
    struct Case {
        bool unauthorized, offline;
        int text;
        bool replug;
    } cases[] = {{true, false, 340, false}, {false, true, 342, true}};
    for (const auto& c : cases) {
        auto tablet = Tablet("1-1", true);
        tabletsim::TabletFaults faults;
        faults.unauthorized = c.unauthorized;
        faults.offline = c.offline;
        tablet->State().SetFaults(faults);
        ASSERT_TRUE(tablet->Start());
        CHomeWnd::Timing timing = testsupport::ShortHomeTiming();
        timing.companion_rounds = 100;  // a replugged tablet takes adb a few seconds to attach again
        OpenWindow(timing);
        ASSERT_TRUE(ProcessUntil([&] { return Home().CauseText() == common::LoadString(c.text); })) << c.text;
        EXPECT_EQ(Home().HomeState(), CHomeWnd::kConnecting);
        tablet->State().SetFaults({});
        if (c.replug) {  // as a hand does it: out, seen to be gone, in again
            tablet->Unplug();
            ASSERT_TRUE(ProcessUntil([&] { return window->Count(pagebase::kMsgDeviceGone) >= 1; }));
            tablet->Plug();
        }
        ASSERT_TRUE(ProcessUntil([&] { return Home().HomeState() == CHomeWnd::kConnected; })) << c.text;
        EXPECT_EQ(Home().CauseText(), "");
        window.reset();
    }
}

TEST_F(HomePageTest, UnpluggingShowsTheWelcomeViewAndTellsTheMainWindow) {
    auto tablet = Tablet("1-1", true);
    ASSERT_TRUE(tablet->Start());
    OpenWindow();
    ASSERT_TRUE(ProcessUntil([&] { return Home().HomeState() == CHomeWnd::kConnected; }));
    tablet->Unplug();
    ASSERT_TRUE(ProcessUntil([&] { return Home().HomeState() == CHomeWnd::kNotConnected; }));
    ASSERT_TRUE(ProcessUntil([&] { return window->Count(pagebase::kMsgDeviceGone) >= 1; }));
    EXPECT_EQ(window->StatusText(), "设备未连接");
}

// A tablet in its flashing mode (which the firmware page's plug-in sees and adb does not) is
// told in place of the welcome view, until it goes.
TEST_F(HomePageTest, ATabletInItsFlashingModeIsToldInsteadOfTheWelcome) {
    OpenWindow();
    ASSERT_TRUE(ProcessUntil([&] { return Home().HomeState() == CHomeWnd::kNotConnected; }));
    gui::SendMessage(window.get(), pagebase::kMsgFlashModeTablet, 1, 0);
    EXPECT_EQ(Home().HomeState(), CHomeWnd::kConnecting);
    EXPECT_EQ(Home().CauseText(), common::LoadString(484));
    gui::SendMessage(window.get(), pagebase::kMsgFlashModeTablet, 0, 0);
    EXPECT_EQ(Home().HomeState(), CHomeWnd::kNotConnected);
    EXPECT_EQ(Home().CauseText(), "");
}

// The same tablet back leaves the user on the page they were at; another tablet is shown on 首页.
TEST_F(HomePageTest, AReconnectKeepsThePageAndANewTabletGoesHome) {
    auto tablet = Tablet("1-1", true);
    ASSERT_TRUE(tablet->Start());
    OpenWindow();
    ASSERT_TRUE(ProcessUntil([&] { return Home().HomeState() == CHomeWnd::kConnected; }));
    gui::SendMessage(window.get(), platform::WM_COMMAND, pagebase::kCmdFirstPage + 5, 0);  // 常用工具
    ASSERT_EQ(window->VisiblePage(), 5);
    tablet->Unplug();
    ASSERT_TRUE(ProcessUntil([&] { return Home().HomeState() == CHomeWnd::kNotConnected; }));
    tablet->Plug();
    ASSERT_TRUE(ProcessUntil([&] { return Home().HomeState() == CHomeWnd::kConnected; }));
    EXPECT_EQ(window->VisiblePage(), 5);

    tablet->Unplug();
    ASSERT_TRUE(ProcessUntil([&] { return Home().HomeState() == CHomeWnd::kNotConnected; }));
    tablet.reset();
    auto other = Tablet("1-2", true);
    other->State().model = "SimTab 8";
    ASSERT_TRUE(other->Start());
    ASSERT_TRUE(ProcessUntil([&] { return Home().HomeState() == CHomeWnd::kConnected; }));
    EXPECT_EQ(Home().Details().mode, "SimTab 8");
    EXPECT_EQ(window->VisiblePage(), 0);
}

// A removal that leaves one tablet asks its companion again, but not on the window thread:
// the window has handled the change long before the companion hears anything.
TEST_F(HomePageTest, ARemovalAsksTheCompanionOffTheWindowThread) {
    auto tablet = Tablet("1-1", true);
    ASSERT_TRUE(tablet->Start());
    OpenWindow();
    ASSERT_TRUE(ProcessUntil([&] { return Home().HomeState() == CHomeWnd::kConnected; }));
    const std::size_t asked = tablet->State().CompanionRequests().size();
    gui::SendMessage(&Home(), pagebase::kMsgInterfaceChange, 0, 0);  // another device went
    EXPECT_EQ(tablet->State().CompanionRequests().size(), asked);
    ASSERT_TRUE(ProcessUntil([&] { return tablet->State().CompanionRequests().size() > asked; }));
    EXPECT_EQ(Home().HomeState(), CHomeWnd::kConnected);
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
    ASSERT_TRUE(ProcessUntil([&] { return window->Count(pagebase::kMsgDeviceGone) >= 1; }));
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

// The first argument of each stand-in adb (the program at that path) still running; other
// adb processes of the user, a real server among them, are not counted.
std::vector<std::string> RunningAdbCommands(const std::string& program) {
    std::vector<std::string> commands;
    for (const auto& process : platform::ListOwnProcesses()) {
        if (process.name != "adb") continue;
        const std::string proc = "/proc/" + std::to_string(process.pid);
        std::error_code error;
        if (std::filesystem::read_symlink(proc + "/exe", error) != program) continue;
        const std::string command_line = testsupport::ReadFile(proc + "/cmdline");
        const auto first = command_line.find('\0');
        if (first == std::string::npos) continue;
        commands.push_back(command_line.substr(first + 1, command_line.find('\0', first + 1) - first - 1));
    }
    std::sort(commands.begin(), commands.end());
    return commands;
}

// The home page against a stand-in adb (a copy of the runner child: processes are told by
// file name) and one plugged ADB interface; each test says which adb commands hang.
class HomePageShutdownTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH));
        platform::OverrideUsbSysfsRoot(sysfs.Path());
        tabletsim::SysfsUsbDevice{sysfs.Path()}.Plug();
    }
    void TearDown() override {
        common::KillAdbProcesses();  // the stand-in server
        platform::OverrideUsbSysfsRoot("");
        uitoolkit::CloseSkinLibrary();
    }
    // A program folder with the stand-in adb, the channel and the window, for one case.
    struct Run {
        // `adb`: the program the folder's adb is (the stand-in child by default), or none.
        // `listed`: the stand-in server's device list.
        explicit Run(const CHomeWnd::Timing& timing, int companion_silence_ms = 500, const std::string& adb = RUNNER_CHILD_PATH,
                     const std::string& listed = "SIM0001\tdevice\n") {
            if (!adb.empty()) std::filesystem::copy_file(adb, program / "adb");
            // Never the default port: a server the user runs there is no part of these tests.
            if (adb == RUNNER_CHILD_PATH || adb.empty()) {
                const int port = testsupport::UnusedPort();
                server_port.emplace("ANDROID_ADB_SERVER_PORT", std::to_string(port));
                // The stand-in adb's server, as far as the page asks it: running, our version,
                // listing the plugged tablet.
                if (!adb.empty())
                    server_answers.emplace(
                        port, std::map<std::string, std::string>{{"host:version", "0029"}, {"host:devices", listed}}, false);
            }
            common::App().ProductCaption = common::kProductCaption;
            devicelink::CompanionChannel = new devicelink::ADBSocketMan(program / "companion.sock", companion_silence_ms);
            window = std::make_unique<shell::VErurizAve>(timing);
            window->Initialise();
        }
        ~Run() {
            window.reset();
            delete devicelink::CompanionChannel;
            devicelink::CompanionChannel = nullptr;
        }
        testsupport::ProgramFolder program;
        testsupport::ScopedEnv record{"RUNNER_CHILD_RECORD", program / "record"};
        testsupport::ScopedEnv server{"RUNNER_CHILD_ADB_start_server", "sleep 60000"};
        std::optional<testsupport::ScopedEnv> server_port;
        std::optional<testsupport::StandInAdbServer> server_answers;
        std::unique_ptr<shell::VErurizAve> window;
    };

    testsupport::PrivateRuntime runtime;
    testsupport::TempFolder sysfs;
};

// Closing while a worker waits inside an adb call: the page goes at once and leaves no adb
// child of its own behind.
TEST_F(HomePageShutdownTest, DestroyingThePageWhileAWorkerIsInsideAnAdbCall) {
    struct Case {
        const char* hanging;  // the adb command that never ends
        const char* behaviour_variable;
        int start_service_timeout_ms;
    } cases[] = {
        {"shell", "RUNNER_CHILD_ADB_shell", 60000},      // the start-up thread, starting the companion service
        {"install", "RUNNER_CHILD_ADB_install", 300},    // the companion worker, installing the companion
    };
    for (const auto& c : cases) {
        testsupport::ScopedEnv hang(c.behaviour_variable, "sleep 60000");
        CHomeWnd::Timing timing = testsupport::ShortHomeTiming();
        timing.start_service_timeout_ms = c.start_service_timeout_ms;
        Run run(timing);
        EXPECT_TRUE(ProcessUntil([&] {
            return testsupport::ReadFile(run.program / "record").find(std::string("[") + c.hanging + "]") != std::string::npos;
        })) << c.hanging;
        const std::string adb = run.program / "adb";
        // The server answers with a version the stand-in cannot state: it is kept, none started.
        ASSERT_TRUE(ProcessUntil([&] { return RunningAdbCommands(adb) == std::vector<std::string>{c.hanging}; })) << c.hanging;
        run.window.reset();
        EXPECT_TRUE(testsupport::WaitUntil([&] { return RunningAdbCommands(adb).empty(); }))
            << c.hanging << ": " << RunningAdbCommands(adb).size() << " left";
        common::KillAdbProcesses();
    }
}

// An interface adb does not list: nothing is installed on it or asked of it, and after the
// wait for the listing the welcome view comes back.
TEST_F(HomePageShutdownTest, AnInterfaceAdbNeverListsEndsInTheWelcomeView) {
    CHomeWnd::Timing timing = testsupport::ShortHomeTiming();
    timing.listing_wait_ms = 1000;
    Run run(timing, 500, RUNNER_CHILD_PATH, "");
    ASSERT_TRUE(ProcessUntil([&] { return run.window->HomePage()->HomeState() == CHomeWnd::kConnecting; }));
    ASSERT_TRUE(ProcessUntil([&] { return run.window->HomePage()->HomeState() == CHomeWnd::kNotConnected; }));
    const std::string record = testsupport::ReadFile(run.program / "record");
    EXPECT_EQ(record.find("[install]"), std::string::npos) << record;
}

// A worker that outlasts the wait (here: inside a companion request that gets no answer)
// makes the page end its own adb children once, not on every pass of its wait: an adb
// started after that is left alone.
TEST_F(HomePageShutdownTest, StrayAdbProcessesAreKilledOnce) {
    testsupport::ScopedEnv late_adb("RUNNER_CHILD_ADB_late", "sleep 60000");
    CHomeWnd::Timing timing = testsupport::ShortHomeTiming();
    timing.stop_wait_ms = 300;
    Run run(timing, 4000);
    const platform::UniqueFd companion(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string path = run.program / "companion.sock";
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    ASSERT_EQ(::bind(companion.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(companion.Get(), 4), 0);  // takes the connection, never answers
    ASSERT_TRUE(ProcessUntil([&] {
        pollfd pending{companion.Get(), POLLIN, 0};
        return ::poll(&pending, 1, 0) == 1;
    }));
    std::unique_ptr<platform::ChildProcess> late;
    std::thread starter([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(1200));  // well after the kill, well before the answer gives up
        platform::SpawnRequest request;
        request.argv = {run.program / "adb", "late"};
        late = platform::ChildProcess::Spawn(request);
    });
    run.window.reset();
    starter.join();
    ASSERT_TRUE(late);
    EXPECT_FALSE(late->HasEnded());
    late->Terminate();
}

// Problems adb itself reports, with another program's adb server on the port (a stand-in that
// speaks its host protocol): a tablet this user may not open, and a server of another version
// that will not give the port up. Each is said in the suite's words; nothing loops.
TEST_F(HomePageShutdownTest, WhatAdbReportsIsSaid) {
    const int port = testsupport::UnusedPort();
    testsupport::ScopedEnv port_env{"ANDROID_ADB_SERVER_PORT", std::to_string(port)};
    testsupport::ScopedEnv home_env{"HOME", sysfs / "home"};
    tabletsim::SysfsUsbDevice{.root = sysfs.Path(), .port = "1-1", .serial = "5200abcd"}.Plug();
    {
        testsupport::StandInAdbServer users_adb(
            port,
            {{"host:version", "0029"},
             {"host:devices", "5200abcd\tno permissions (user alice is not in the plugdev group); see [http://developer.android.com/tools/device.html]\n"}},
            false);
        CHomeWnd::Timing timing = testsupport::ShortHomeTiming();
        Run run(timing, 500, "/usr/bin/adb");
        EXPECT_TRUE(ProcessUntil([&] { return run.window->HomePage()->CauseText() == common::LoadString(341); }));
        EXPECT_EQ(run.window->HomePage()->HomeState(), CHomeWnd::kConnecting);
        // The guide offers the udev rules: its link runs the program folder's BridgeSetup (here
        // a stand-in that writes down its run), then the tablet is looked for again.
        ASSERT_EQ(run.window->HomePage()->Offer(), CHomeWnd::GuideOffer::kUsbAccess);
        testsupport::WriteFile(run.program / "BridgeSetup", "#!/bin/sh\necho ran >> \"$(dirname \"$0\")/bridge-ran\"\n");
        ::chmod((run.program / "BridgeSetup").c_str(), 0755);
        const auto listings = [&] {
            const auto requests = users_adb.Requests();
            return std::count(requests.begin(), requests.end(), std::string("host:devices"));
        };
        const auto before = listings();
        gui::SendMessage(run.window->HomePage(), platform::WM_COMMAND, 1007, 0);
        EXPECT_EQ(run.window->HomePage()->Offer(), CHomeWnd::GuideOffer::kNone) << "one run per click";
        EXPECT_TRUE(ProcessUntil([&] { return std::filesystem::exists(run.program / "bridge-ran"); }));
        EXPECT_TRUE(ProcessUntil([&] { return listings() > before; })) << "looked for again";
        EXPECT_EQ(testsupport::ReadFile(run.program / "bridge-ran"), "ran\n");
    }
    {
        testsupport::StandInAdbServer other_version(port, {{"host:version", "0020"}}, false);
        CHomeWnd::Timing timing = testsupport::ShortHomeTiming();
        timing.adb_start_attempts = 2;
        Run run(timing, 500, "/usr/bin/adb");
        // In the guide area, whole: which version holds the port, and the way to take it over.
        const std::string told = common::LoadString(445, std::to_string(port)) + common::LoadString(446, "32") + common::LoadString(447);
        EXPECT_TRUE(ProcessUntil([&] { return run.window->HomePage()->CauseText() == told; })) << run.window->HomePage()->CauseText();
        EXPECT_TRUE(run.window->HomePage()->OffersTakeOver());
        const std::size_t asked = other_version.Requests().size();
        ProcessUntil([] { return false; }, 1000);  // no more attempts until a device change
        EXPECT_EQ(other_version.Requests().size(), asked);
    }
    {
        // Something that is no adb server holds the port and never answers: ours cannot start.
        int bound = 0;
        const platform::UniqueFd squatter = platform::ListenOnLoopbackPort(port, &bound);
        ASSERT_TRUE(squatter.Valid());
        CHomeWnd::Timing timing = testsupport::ShortHomeTiming();
        timing.adb_start_attempts = 2;
        timing.start_service_timeout_ms = 500;
        Run run(timing, 500, "/usr/bin/adb");
        EXPECT_TRUE(ProcessUntil([&] { return run.window->HomePage()->CauseText() == common::LoadString(344); }));
        EXPECT_FALSE(run.window->HomePage()->OffersTakeOver());
    }
}

// Without a usable adb the page tells the user after a few tries and then waits: the next
// device change, not a timer, tries again.
TEST_F(HomePageShutdownTest, WithoutAdbTheUserIsToldAndADeviceChangeRetries) {
    testsupport::DiagnosticsCapture diagnostics;
    const auto tries = [&] {
        const std::string text = diagnostics.Text();
        std::size_t count = 0;
        for (auto at = text.find("Run Adb Command"); at != std::string::npos; at = text.find("Run Adb Command", at + 1)) ++count;
        return count;
    };
    CHomeWnd::Timing timing = testsupport::ShortHomeTiming();
    timing.adb_start_attempts = 3;
    Run run(timing, 500, "");
    ASSERT_TRUE(ProcessUntil([&] { return run.window->HomePage()->CauseText() == common::LoadString(300); }));
    const std::size_t told = tries();
    ProcessUntil([] { return false; }, 1000);  // a second of handling messages: no more tries
    EXPECT_EQ(tries(), told);
    tabletsim::SysfsUsbDevice{.root = sysfs.Path(), .port = "1-2", .serial = "SECOND"}.Plug();
    EXPECT_TRUE(ProcessUntil([&] { return tries() > told; }));
}

}  // namespace
