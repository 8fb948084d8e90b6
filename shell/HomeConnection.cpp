#include "shell/HomeConnection.h"

#include <chrono>

#include "common/AppValues.h"
#include "common/ProcessHelpers.h"
#include "devicelink/AdbHost.h"
#include "devicelink/AdbPresence.h"
#include "devicelink/AdbServerOwner.h"
#include "devicelink/AppListReply.h"
#include "devicelink/PipeCommand.h"
#include "devicelink/RouteChoice.h"
#include "devicelink/SyncSession.h"
#include "devicelink/TabletRoute.h"
#include "files/StorageRoots.h"
#include "platform/ChildProcess.h"
#include "platform/CommandLine.h"
#include "platform/Diagnostics.h"
#include "platform/WorkerStop.h"
#include "usage/Statistics.h"

namespace shell {
namespace {

constexpr int kStringAdbMissing = 300;
constexpr int kStringOtherAdbVersion = 343, kStringAdbNotStarting = 344, kStringForeignAdbServer = 347;
constexpr int kStringLookingForTablet = 116, kStringCompanionInstalled = 209;
// A server that has not answered its version by then is not going to.
constexpr int kServerCheckTimeoutMs = 1000;
// How often the companion worker asks the adb server whether it lists the tablet yet.
constexpr int kListingPollMs = 25;
constexpr const char* kStartService = "shell am startservice com.diduvadu.socket/.ZUZAService";

// The guide text for a tablet adb lists but cannot use yet.
int CauseString(devicelink::TabletBlock block) {
    switch (block) {
        case devicelink::TabletBlock::kUnauthorized: return 340;
        case devicelink::TabletBlock::kNoPermissions: return 341;
        case devicelink::TabletBlock::kOffline: return 342;
        case devicelink::TabletBlock::kOther: return 345;
        case devicelink::TabletBlock::kNone: return 0;
    }
    return 0;
}

class Stopwatch {
public:
    int ElapsedMs() const {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start_).count());
    }
    void Restart() { start_ = std::chrono::steady_clock::now(); }

private:
    std::chrono::steady_clock::time_point start_ = std::chrono::steady_clock::now();
};

}  // namespace

HomeConnection::HomeConnection(Timing timing, HomeConnectionView& view) : timing_(timing), view_(view) {}

HomeConnection::~HomeConnection() { Stop({}); }

void HomeConnection::Start() {
    std::lock_guard guard(threads_lock_);
    if (!startup_ && !quit_.IsSet()) startup_ = platform::WorkerThread::Start([this] { return StartupThread(); });
}

void HomeConnection::Stop(const std::function<void()>& while_waiting) {
    quit_.Set();
    // Only signals: each client is released by the worker that owns it.
    startup_adb_.Cancel();
    companion_adb_.Cancel();
    // Taken out under the lock, joined outside it: a message handled meanwhile may ask for a
    // thread, and none starts once quit_ is set.
    std::unique_ptr<platform::WorkerThread> startup, detection, companion, usb_access;
    {
        std::lock_guard guard(threads_lock_);
        startup = std::move(startup_);
        detection = std::move(detection_);
        companion = std::move(companion_);
        usb_access = std::move(usb_access_);
    }
    platform::StopWorkers({&startup, &detection, &companion, &usb_access},
                          {timing_.stop_wait_ms, [] { common::KillAdbProcesses(); }, while_waiting});
}

void HomeConnection::TakeOverAdbPort() {
    // The start-up thread waits for it while it has not got a server; later the detection thread.
    if (starting_) {
        take_over_.Set();
    } else {
        EnsureDetectionThread();
        late_take_over_.Set();
    }
}

void HomeConnection::GrantUsbAccess() {
    std::lock_guard guard(threads_lock_);
    if (quit_.IsSet() || (usb_access_ && !usb_access_->JoinFor(0))) return;  // one at a time
    usb_access_ = platform::WorkerThread::Start([this] { return UsbAccessThread(); });
}

unsigned HomeConnection::UsbAccessThread() {
    platform::SpawnRequest request;
    request.argv = {common::App().ExeDir + "BridgeSetup"};
    request.working_directory = common::App().ExeDir;
    const auto setup = platform::ChildProcess::Spawn(request);
    // As long as the user takes over the password, but never past the page's end.
    while (setup && !setup->Wait(timing_.quit_check_ms)) {
        if (!quit_.IsSet()) continue;
        setup->Terminate();
        setup->Wait(platform::kInfinite);
        return 1;
    }
    DetectAgain();
    return 0;
}

void HomeConnection::InterfaceChanged(bool arrived) {
    device_changed_.Set();
    EnsureDetectionThread();
    // Asking the companion about a removal may take seconds: the detection thread looks.
    (arrived ? detect_ : removed_).Set();
}

void HomeConnection::DetectAgain() {
    EnsureDetectionThread();
    detect_.Set();
}

bool HomeConnection::QuitWithin(int ms) { return platform::WaitFor(quit_, ms); }

void HomeConnection::EnsureDetectionThread() {
    std::lock_guard guard(threads_lock_);
    if (!detection_ && !quit_.IsSet()) detection_ = platform::WorkerThread::Start([this] { return DetectionThread(); });
}

void HomeConnection::EnsureCompanionWorker() {
    std::lock_guard guard(threads_lock_);
    if (!companion_ && !quit_.IsSet()) companion_ = platform::WorkerThread::Start([this] { return CompanionWorker(); });
}

TabletAnswers HomeConnection::Ask() {
    std::lock_guard guard(ask_lock_);
    TabletAnswers answers;
    const auto route = devicelink::CurrentTabletRoute();
    if (!route) return answers;
    // Figures the tablet does not report keep what was shown before. The device view needs the
    // device's answer; storage it could not tell is shown as unknown, never a reason to give
    // the tablet up.
    answers.figures = last_figures_;
    answers.figures.internal_unknown = answers.figures.sd_unknown = false;
    answers.ok = route->GetDeviceInfo(answers.details) == 0;
    if (answers.ok && route->GetStorageInfo(answers.figures) != 0) {
        answers.figures.internal_unknown = true;
        answers.figures.sd_unknown = true;
    }
    if (answers.ok) {
        const devicelink::AdbHostClient host;
        if (const auto serial = devicelink::SoleDeviceSerial(host)) {
            devicelink::SyncSession session(host.OpenSync(*serial), "");
            answers.card = session.Usable() && files::FindSdCard(session).has_value();
        }
    }
    return answers;
}

void HomeConnection::ShowAnswered(const TabletAnswers& answers) {
    if (quit_.IsSet()) return;
    {
        std::lock_guard guard(ask_lock_);
        last_figures_ = answers.figures;
    }
    usage::SetReportedDevice({answers.details.mode, answers.details.manufacturer, answers.details.mac_address});
    view_.ShowHomeState(kConnected, &answers);
}

void HomeConnection::ReportState(HomeView state) {
    if (quit_.IsSet()) return;
    if (state != kConnected) {
        view_.ShowHomeState(state, nullptr);
        return;
    }
    const TabletAnswers answers = Ask();
    if (answers.ok) {
        ShowAnswered(answers);
        return;
    }
    view_.ShowHomeState(kConnecting, nullptr);
    EnsureCompanionWorker();
    work_.Set();
}

int HomeConnection::AdbServerProblem() {
    if (devicelink::AdbServerIsForeign(devicelink::AdbServerPort())) return kStringForeignAdbServer;
    const auto own = startup_adb_.OwnAdbVersion();
    if (!own) return kStringAdbMissing;
    const auto running = devicelink::AdbHostClient(devicelink::AdbServerPort(), kServerCheckTimeoutMs).ServerVersion();
    if (!running) return kStringAdbNotStarting;
    return *running == *own ? 0 : kStringOtherAdbVersion;
}

unsigned HomeConnection::StartupThread() {
    startup_adb_.RestartServer();
    if (QuitWithin(timing_.quit_check_ms)) return 0;
    for (int attempt = 1;; ++attempt) {
        startup_adb_.RunCommand(kStartService, timing_.start_service_timeout_ms);
        // Another program's adb of another version that keeps the port (each side replacing
        // the other's server) is not fought over: the user is told which program to close.
        const int problem_now = AdbServerProblem();
        const bool other_version = problem_now == kStringOtherAdbVersion || problem_now == kStringForeignAdbServer;
        // "An adb server runs" is one that answers on our port: other programs' adb processes
        // say nothing about it.
        const bool server_runs = devicelink::AdbHostClient(devicelink::AdbServerPort(), kServerCheckTimeoutMs).ServerVersion().has_value();
        if (server_runs && !other_version) break;
        if (attempt >= timing_.adb_start_attempts || other_version) {
            // adb cannot be started (not installed, not executable, its port taken): retrying
            // at once only keeps scanning the process list. Tell the user which, and wait for
            // a device change.
            const int problem = AdbServerProblem();
            const int other = problem == kStringOtherAdbVersion ? startup_adb_.OtherServerVersion().value_or(0) : 0;
            view_.ShowAdbProblem(problem ? problem : kStringAdbMissing, devicelink::AdbServerPort(), other);
            const int woken = platform::WaitForAny({&quit_, &device_changed_, &take_over_}, platform::kInfinite);
            if (woken == 0) return 0;
            // Taken over once: if the other program starts its server again, it is left alone.
            if (woken == 2) {
                take_over_.Reset();
                devicelink::CAdbClient::AllowTakeOverOnce();
            }
            attempt = 0;
        }
        startup_adb_.RestartServer();
        if (QuitWithin(timing_.quit_check_ms)) return 0;
    }
    starting_ = false;
    if (QuitWithin(timing_.quit_check_ms)) return 0;
    const int count = devicelink::CountAdbInterfaces();
    last_count_ = count;
    ReportState(count == 1 ? kConnected : kNotConnected);
    return 0;
}

unsigned HomeConnection::DetectionThread() {
    for (;;) {
        const int woken = platform::WaitForAny({&quit_, &detect_, &removed_, &late_take_over_}, platform::kInfinite);
        if (woken == 0) {
            platform::OutputDebugString("AdbChanagedThreadProc Eixt cause window close\n");
            return 0;
        }
        if (woken == 3) {  // the port taken over after the start-up: ours once, then a fresh look
            late_take_over_.Reset();
            devicelink::CAdbClient::AllowTakeOverOnce();
            startup_adb_.RestartServer();  // the start-up thread, its owner, has ended
            detect_.Set();
            continue;
        }
        // Another program started its server of another version meanwhile: nothing of ours
        // runs adb against it, and the user is told. (During the start-up that thread says so.)
        if (const auto other = starting_ ? std::nullopt : startup_adb_.OtherServerVersion()) {
            view_.ShowAdbProblem(kStringOtherAdbVersion, devicelink::AdbServerPort(), *other);
            detect_.Reset();
            removed_.Reset();
            continue;
        }
        if (woken == 2) {
            ReportInterfaceCount(devicelink::CountAdbInterfaces());
            continue;
        }
        platform::OutputDebugString("AdbChanagedThreadProc got signal to detect adb device\n");
        // The change that woke us is usually there already: count before the first wait.
        int count = devicelink::CountAdbInterfaces();
        for (int round = 1; round < timing_.detect_rounds && count == last_count_; ++round) {
            if (QuitWithin(timing_.detect_interval_ms)) return 0;
            count = devicelink::CountAdbInterfaces();
        }
        ReportInterfaceCount(count);
        detect_.Reset();
    }
}

void HomeConnection::ReportInterfaceCount(int count) {
    last_count_ = count;
    if (count == 1) {
        // A tablet already known to be served by adb alone is asked that way straight away.
        if (const auto serial = devicelink::SoleDeviceSerial(); serial && KnownAdbOnly(*serial))
            devicelink::SetTabletRoute(std::make_shared<devicelink::AdbOnlyRoute>(*serial));
        ReportState(kConnected);
    } else {
        devicelink::SetTabletRoute(nullptr);  // the next tablet is asked through its companion first
        ReportState(kNotConnected);
        if (!quit_.IsSet()) view_.TabletGone();
    }
}

bool HomeConnection::KnownAdbOnly(const std::string& serial) const {
    std::lock_guard guard(adb_only_lock_);
    return adb_only_serials_.count(serial) != 0;
}

bool HomeConnection::SwitchToAdbOnly(const char* why) {
    const auto serial = devicelink::SoleDeviceSerial();
    if (!serial) return false;
    platform::OutputDebugString(std::string("companion ") + why + ": the tablet is served by adb alone\n");
    devicelink::SetTabletRoute(std::make_shared<devicelink::AdbOnlyRoute>(*serial));
    const TabletAnswers answers = Ask();
    if (!answers.ok) {
        devicelink::SetTabletRoute(nullptr);  // not answering either: the companion's turn again
        return false;
    }
    {
        std::lock_guard guard(adb_only_lock_);
        adb_only_serials_.insert(*serial);
    }
    ShowAnswered(answers);
    return true;
}

void HomeConnection::RemoveCompanion() {
    const int result = devicelink::AdbUninstall(devicelink::kCompanionPackage);
    platform::OutputDebugString(std::string("companion ") + (result == 0 ? "uninstalled" : "could not be uninstalled") +
                                ": the tablet is served by adb alone\n");
}

unsigned HomeConnection::CompanionWorker() {
    view_.ShowConnectingStatus(kStringLookingForTablet);
    for (;;) {
        if (platform::WaitForAny({&quit_, &work_}, platform::kInfinite) == 0) return 0;
        // Taken before the rounds: a tablet plugged in again while they run (after they saw it
        // go) asks for another pass instead of being lost.
        work_.Reset();
        if (!ConnectionPass()) return 0;
    }
}

bool HomeConnection::ConnectIfAnswering() {
    const TabletAnswers answers = Ask();
    if (!answers.ok) return false;
    ShowAnswered(answers);
    return true;
}

bool HomeConnection::ConnectionPass() {
    const devicelink::RouteLimits limits{timing_.listing_wait_ms, timing_.companion_grace_ms, timing_.companion_rounds};
    devicelink::RouteFacts facts;
    Stopwatch usable, waiting_for_listing;
    int shown_cause = -1;  // the guide area is told only of changes (the listing is asked often)
    for (;;) {
        // Each look asks afresh where the tablet stands; what the round did so far is kept.
        facts.interfaces = devicelink::CountAdbInterfaces();
        const auto listed = facts.interfaces == 1 ? devicelink::SoleListedDevice() : std::nullopt;
        facts.listed = listed.has_value();
        facts.block = listed ? devicelink::BlockOfState(listed->state) : devicelink::TabletBlock::kNone;
        facts.listing_wait_ms = waiting_for_listing.ElapsedMs();
        if (listed && facts.block == devicelink::TabletBlock::kNone) {
            facts.known_adb_only = KnownAdbOnly(listed->serial);
            if (shown_cause != 0) view_.ShowCause(0);
            shown_cause = 0;
        }
        facts.usable_ms = usable.ElapsedMs();
        const devicelink::RouteChoice choice = devicelink::ChooseRouteStep(facts, limits);
        if (choice.step <= devicelink::RouteStep::kAskAdbOnly) facts.last = choice.step;
        switch (choice.step) {
            case devicelink::RouteStep::kNotConnected: ReportState(kNotConnected); return true;
            case devicelink::RouteStep::kConnected: return true;
            // Until adb lists the tablet there is nothing to install on or ask: look again
            // shortly (a question to the server costs a socket round trip).
            case devicelink::RouteStep::kWaitForListing:
                if (QuitWithin(kListingPollMs)) return false;
                break;
            // A tablet adb lists but cannot use: the user is told why, and the flow keeps
            // looking until the cause is gone. "offline" is also what adb says while it greets
            // an arriving tablet: that one is looked at again soon.
            case devicelink::RouteStep::kShowBlock: {
                if (const int cause = CauseString(facts.block); cause != shown_cause) view_.ShowCause(cause);
                shown_cause = CauseString(facts.block);
                if (QuitWithin(facts.block == devicelink::TabletBlock::kOffline ? kListingPollMs : timing_.companion_pause_ms)) return false;
                usable.Restart();
                break;
            }
            case devicelink::RouteStep::kAskKnownAdbOnly:
            case devicelink::RouteStep::kAskAdbOnly:
                facts.answered = SwitchToAdbOnly(choice.why);
                // A companion this pass installed and that cannot serve is taken off again: the
                // suite's own lists hide it, so the user could not remove it.
                if (facts.answered && facts.installed) RemoveCompanion();
                break;
            case devicelink::RouteStep::kAskRunningCompanion: facts.answered = ConnectIfAnswering(); break;
            case devicelink::RouteStep::kStartCompanion: {
                if (!facts.installed) {
                    const auto output = companion_adb_.RunCommand(
                        "install " + platform::QuoteArgument(common::App().ExeDir + "DuzorireZizevu.apk"), devicelink::CAdbClient::kInstallTimeoutMs);
                    if (output && devicelink::IsInstalledOutput(*output)) {
                        view_.ShowConnectingStatus(kStringCompanionInstalled);
                        facts.installed = true;
                    }
                }
                const auto started = companion_adb_.RunCommand(kStartService, timing_.start_service_timeout_ms);
                facts.service_refused = started && started->find("Error:") != std::string::npos;
                facts.answered = ConnectIfAnswering();
                break;
            }
            case devicelink::RouteStep::kNextRound:
                if (QuitWithin(timing_.companion_pause_ms)) return false;
                ++facts.round;
                facts.last = devicelink::RouteStep::kNone;
                break;
            case devicelink::RouteStep::kNone: break;
        }
    }
}

}  // namespace shell
