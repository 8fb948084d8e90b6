#include "shell/HomePage.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QPainter>

#include "common/AppValues.h"
#include "common/ProcessHelpers.h"
#include "common/SizeFormat.h"
#include "devicelink/ADBSocketMan.h"
#include "devicelink/AdbPresence.h"
#include "devicelink/AdbServerOwner.h"
#include "devicelink/TabletRoute.h"
#include "pagebase/AppMessages.h"
#include "platform/CommandLine.h"
#include "platform/Diagnostics.h"
#include "shell/UsbDebugGuide.h"
#include "shell/VErurizAve.h"
#include "uitoolkit/PopupWindows.h"
#include "uitoolkit/SkinImages.h"
#include "uitoolkit/StringTable.h"
#include "usage/Statistics.h"

namespace shell {
namespace {

using uitoolkit::LoadString;

constexpr std::uint32_t kMsgApplyState = platform::WM_USER + 0x7F2;  // wparam: state, lparam: Queried*
constexpr std::uint32_t kMsgSetStatus = platform::WM_USER + 0x7F3;   // wparam: string id
constexpr std::uint32_t kMsgSetCause = platform::WM_USER + 0x7F4;    // wparam: string id, 0 for none
constexpr int kStringAdbMissing = 300;
constexpr int kStringOtherAdbVersion = 343, kStringAdbNotStarting = 344, kStringForeignAdbServer = 347;
// A server that has not answered its version by then is not going to.
constexpr int kServerCheckTimeoutMs = 1000;
// How often the companion worker asks the adb server whether it lists the tablet yet.
constexpr int kListingPollMs = 25;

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
constexpr gui::WPARAM kAnimationTimer = 51;
constexpr gui::WPARAM kFollowUpTimer = 52;
constexpr int kCmdGuide = 1001, kCmdSystemFiles = 1002, kCmdSdFiles = 1003, kCmdDisconnect = 1004, kCmdConnect = 1005;
constexpr const char* kStartService = "shell am startservice com.diduvadu.socket/.ZUZAService";
constexpr gui::COLORREF kGreen = gui::RGB(136, 171, 75);
constexpr gui::COLORREF kDark = gui::RGB(51, 51, 51);
constexpr gui::COLORREF kGrey = gui::RGB(85, 85, 85);
constexpr gui::COLORREF kLightGrey = gui::RGB(136, 136, 136);
constexpr int kTrackRight = 818, kTrackTop = 225, kTrackWidth = 340;
constexpr int kStorageBarWidth = 200;

const QFont& Font(int number) { return VErurizAve::Instance() ? VErurizAve::Instance()->Fonts().font[static_cast<std::size_t>(number - 1)] : uitoolkit::SharedTextFont(); }

void Text(gui::Canvas& canvas, const std::string& text, int x, int y, int font, gui::COLORREF colour, gui::RECT* placed = nullptr) {
    canvas.SetFont(Font(font));
    canvas.SetTextColor(colour);
    gui::RECT rect{x, y, x, y};
    canvas.DrawText(text, rect, gui::DT_CALCRECT | gui::DT_SINGLELINE);
    canvas.DrawText(text, rect, gui::DT_LEFT | gui::DT_SINGLELINE);
    if (placed) *placed = rect;
}

}  // namespace

CHomeWnd::CHomeWnd(gui::Window* main_window, Timing timing) : pagebase::CNaviDialog(main_window), timing_(timing) {}

CHomeWnd::~CHomeWnd() {
    StopWorkers();
    devicelink::SetTabletRoute(nullptr);  // the route was this page's connection's
}

void CHomeWnd::StopWorkers() {
    quit_.Set();
    // Only signals: each client is released by the worker that owns it.
    for (auto* client : {&adb1_, &adb2_, &adb3_, &adb4_}) client->Cancel();
    bool killed = false;
    for (auto* thread : {&startup_, &detection_, &companion_}) {
        if (!*thread) continue;
        // Workers may be waiting for this window to handle a message: keep handling them.
        QElapsedTimer clock;
        clock.start();
        while (!(*thread)->JoinFor(10)) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            if (!killed && clock.elapsed() > timing_.stop_wait_ms) {
                common::KillAdbProcesses();
                killed = true;
            }
        }
        thread->reset();
    }
}

devicelink::DeviceDetails CHomeWnd::Details() const {
    std::lock_guard guard(data_lock_);
    return details_;
}

devicelink::StorageFigures CHomeWnd::Figures() const {
    std::lock_guard guard(data_lock_);
    return figures_;
}

bool CHomeWnd::QuitWithin(int ms) { return platform::WaitFor(quit_, ms); }

void CHomeWnd::OnInitDialog() {
    pagebase::CNaviDialog::OnInitDialog();
    uitoolkit::LoadPngResource(welcome_, 111, true);
    uitoolkit::LoadPngResource(device_, 109, true);
    QImage track;
    uitoolkit::LoadPngResource(track, 131, true);
    track_ = uitoolkit::StretchThreePart(track, kTrackWidth);
    QImage chunk;
    uitoolkit::LoadPngResource(chunk, 132, true);
    animation_.SetPicture(chunk, kTrackWidth);
    bar_ = uitoolkit::MakeProgressPicture(kStorageBarWidth);
    uitoolkit::LoadPngResource(connectButton_.image, 149, true);
    connectButton_.owner = this;
    connectButton_.text = LoadString(214);
    connectButton_.textColour = gui::RGB(255, 255, 255);
    howLink_.owner = this;
    howLink_.text = LoadString(140);
    howLink_.textColour = kGreen;
    disconnectLink_.owner = this;
    disconnectLink_.text = LoadString(118);
    disconnectLink_.textColour = kGreen;
    for (int i = 0; i < 2; ++i) {
        uitoolkit::LoadPngResource(fileButtons_[i].image, 149, true);
        fileButtons_[i].owner = this;
        fileButtons_[i].text = LoadString(124 + i);
        fileButtons_[i].textColour = gui::RGB(255, 255, 255);
    }
    Layout();
    ApplyState(kNotConnected, nullptr);
    if (timing_.start_flow) startup_ = platform::WorkerThread::Start([this] { return StartupThread(); });
}

void CHomeWnd::PreviewState(int state, const devicelink::DeviceDetails& details, const devicelink::StorageFigures& figures,
                            int status_string, int cause_string) {
    std::lock_guard guard(data_lock_);
    state_ = state;
    details_ = details;
    figures_ = figures;
    status_text_ = LoadString(status_string);
    cause_text_ = cause_string ? LoadString(cause_string) : std::string();
    animation_.Place(40, animation_.Picture().width());
    Invalidate();
}

void CHomeWnd::Layout() {
    QFont underlined = Font(1);
    underlined.setUnderline(true);
    uitoolkit::PlaceImageItem(connectButton_, 166 + 48 + 18 + 30 + 22 + 18, 462 + connectButton_.image.width() / 4, std::nullopt, kCmdConnect);
    uitoolkit::PlaceTextItem(howLink_, 166 + 48 + 18 + 30 + 12 + 2, this, 780, underlined, kCmdGuide);
    uitoolkit::PlaceTextItem(disconnectLink_, 118, this, 760, Font(1), kCmdDisconnect);
    for (int i = 0; i < 2; ++i)
        uitoolkit::PlaceImageItem(fileButtons_[i], 420, 479 + (i + 1) * (fileButtons_[i].image.width() / 4 + 20) - 20, std::nullopt,
                                  kCmdSystemFiles + i);
}

CHomeWnd::Queried CHomeWnd::Query() {
    std::lock_guard guard(query_lock_);
    Queried queried;
    const auto route = devicelink::CurrentTabletRoute();
    if (!route) return queried;
    queried.figures = Figures();
    queried.ok = route->GetDeviceInfo(queried.details) == 0 && route->GetStorageInfo(queried.figures) == 0;
    return queried;
}

void CHomeWnd::SetHomeState(int state) {
    if (state == kConnected) {
        Queried queried = Query();
        gui::SendMessage(this, kMsgApplyState, kConnected, reinterpret_cast<gui::LPARAM>(&queried));
    } else {
        gui::SendMessage(this, kMsgApplyState, static_cast<gui::WPARAM>(state), 0);
    }
}

void CHomeWnd::ApplyState(int state, const Queried* queried) {
    if (quit_.IsSet()) return;
    state_ = state;
    if (state != kConnecting) cause_text_.clear();
    imageItems.clear();
    textItems.clear();
    groupItems.clear();
    KillTimer(kAnimationTimer);
    if (state == kConnecting) {
        animation_.Restart();
        SetTimer(kAnimationTimer, timing_.animation_ms);
        gui::SendMessage(main_window_, pagebase::kMsgStatusText, 217, 0);
    } else if (state == kConnected) {
        if (!queried || !queried->ok) {
            ApplyState(kConnecting, nullptr);
            EnsureCompanionWorker();
            work_.Set();
            return;
        }
        {
            std::lock_guard guard(data_lock_);
            details_ = queried->details;
            figures_ = queried->figures;
        }
        textItems.push_back(&disconnectLink_);
        for (auto& button : fileButtons_) imageItems.push_back(&button);
        SetTimer(kFollowUpTimer, timing_.follow_up_ms);
        gui::PostMessage(main_window_, pagebase::kMsgStatusText, 218, 0);
        gui::SendMessage(main_window_, platform::WM_COMMAND, pagebase::kCmdFirstPage, 0);
        usage::SendStatEvent("ConnectDevice");
    } else {
        imageItems.push_back(&connectButton_);
        textItems.push_back(&howLink_);
        gui::PostMessage(main_window_, pagebase::kMsgStatusText, 141, 0);
    }
    Invalidate();
}

void CHomeWnd::SetStatusText(int string_id) { gui::SendMessage(this, kMsgSetStatus, static_cast<gui::WPARAM>(string_id), 0); }

void CHomeWnd::ShowCause(int string_id) { gui::SendMessage(this, kMsgSetCause, static_cast<gui::WPARAM>(string_id), 0); }

int CHomeWnd::AdbServerProblem() {
    if (devicelink::AdbServerIsForeign(devicelink::AdbServerPort())) return kStringForeignAdbServer;
    const auto own = adb1_.OwnAdbVersion();
    if (!own) return kStringAdbMissing;
    const auto running = devicelink::AdbHostClient(devicelink::AdbServerPort(), kServerCheckTimeoutMs).ServerVersion();
    if (!running) return kStringAdbNotStarting;
    return *running == *own ? 0 : kStringOtherAdbVersion;
}

void CHomeWnd::EnsureDetectionThread() {
    if (!detection_) detection_ = platform::WorkerThread::Start([this] { return DetectionThread(); });
}

void CHomeWnd::EnsureCompanionWorker() {
    if (!companion_) companion_ = platform::WorkerThread::Start([this] { return CompanionWorker(); });
}

unsigned CHomeWnd::StartupThread() {
    adb1_.RestartServer();
    if (QuitWithin(timing_.quit_check_ms)) return 0;
    for (int attempt = 1;; ++attempt) {
        adb1_.RunCommand(kStartService, timing_.start_service_timeout_ms);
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
            gui::PostMessage(main_window_, pagebase::kMsgStatusText, static_cast<gui::WPARAM>(problem ? problem : kStringAdbMissing),
                             devicelink::AdbServerPort());
            if (platform::WaitForAny({&quit_, &device_changed_}, platform::kInfinite) == 0) return 0;
            attempt = 0;
        }
        adb1_.RestartServer();
        if (QuitWithin(timing_.quit_check_ms)) return 0;
    }
    if (QuitWithin(timing_.quit_check_ms)) return 0;
    const int count = devicelink::CountAdbInterfaces();
    last_count_ = count;
    SetHomeState(count == 1 ? kConnected : kNotConnected);
    return 0;
}

unsigned CHomeWnd::DetectionThread() {
    for (;;) {
        const int woken = platform::WaitForAny({&quit_, &detect_, &removed_}, platform::kInfinite);
        if (woken == 0) {
            platform::OutputDebugString("AdbChanagedThreadProc Eixt cause window close\n");
            return 0;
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

void CHomeWnd::ReportInterfaceCount(int count) {
    last_count_ = count;
    if (count == 1) {
        // A tablet already known to be served by adb alone is asked that way straight away.
        if (const auto serial = devicelink::SoleDeviceSerial(); serial && KnownAdbOnly(*serial))
            devicelink::SetTabletRoute(std::make_shared<devicelink::AdbOnlyRoute>(*serial));
        SetHomeState(kConnected);
    } else {
        devicelink::SetTabletRoute(nullptr);  // the next tablet is asked through its companion first
        SetHomeState(kNotConnected);
        gui::SendMessage(main_window_, pagebase::kMsgDeviceGone, 0, 0);
    }
}

bool CHomeWnd::KnownAdbOnly(const std::string& serial) const {
    std::lock_guard guard(adb_only_lock_);
    return adb_only_serials_.count(serial) != 0;
}

bool CHomeWnd::SwitchToAdbOnly(const char* why) {
    const auto serial = devicelink::SoleDeviceSerial();
    if (!serial) return false;
    platform::OutputDebugString(std::string("companion ") + why + ": the tablet is served by adb alone\n");
    devicelink::SetTabletRoute(std::make_shared<devicelink::AdbOnlyRoute>(*serial));
    Queried queried = Query();
    if (!queried.ok) {
        devicelink::SetTabletRoute(nullptr);  // not answering either: the companion's turn again
        return false;
    }
    {
        std::lock_guard guard(adb_only_lock_);
        adb_only_serials_.insert(*serial);
    }
    gui::SendMessage(this, kMsgApplyState, kConnected, reinterpret_cast<gui::LPARAM>(&queried));
    return true;
}

unsigned CHomeWnd::CompanionWorker() {
    SetStatusText(116);
    for (;;) {
        if (platform::WaitForAny({&quit_, &work_}, platform::kInfinite) == 0) return 0;
        // Taken before the rounds: a tablet plugged in again while they run (after they saw it
        // go) asks for another pass instead of being lost.
        work_.Reset();
        if (!ConnectionPass()) return 0;
    }
}

bool CHomeWnd::ConnectIfAnswering() {
    Queried queried = Query();
    if (!queried.ok) return false;
    gui::SendMessage(this, kMsgApplyState, kConnected, reinterpret_cast<gui::LPARAM>(&queried));
    return true;
}

bool CHomeWnd::ConnectionPass() {
    bool installed = false;
    QElapsedTimer since_start, waiting_for_listing;
    since_start.start();
    waiting_for_listing.start();
    int shown_cause = -1;  // the guide area is told only of changes (the listing is asked often)
    const auto show_cause = [&](int cause) {
        if (cause != shown_cause) ShowCause(cause);
        shown_cause = cause;
    };
    for (int round = 0;; ++round) {
        // Not exactly one tablet: nothing to wait for (and no endless retry).
        if (devicelink::CountAdbInterfaces() != 1) {
            SetHomeState(kNotConnected);
            return true;
        }
        // Until adb lists the tablet there is nothing to install on or ask: look again shortly
        // (a question to the server costs a socket round trip), so the tablet is asked as soon
        // as adb has it.
        const auto listed = devicelink::SoleListedDevice();
        if (!listed) {
            if (waiting_for_listing.elapsed() >= timing_.listing_wait_ms) {
                SetHomeState(kNotConnected);
                return true;
            }
            if (QuitWithin(kListingPollMs)) return false;
            --round;
            continue;
        }
        // A tablet adb lists but cannot use: the user is told why, and the page keeps looking
        // (these rounds do not count) until the cause is gone. "offline" is also what adb says
        // while it greets an arriving tablet: that one is looked at again soon.
        const devicelink::TabletBlock block = devicelink::BlockOfState(listed->state);
        if (const int cause = CauseString(block)) {
            show_cause(cause);
            if (QuitWithin(block == devicelink::TabletBlock::kOffline ? kListingPollMs : timing_.companion_pause_ms)) return false;
            --round;
            since_start.restart();
            continue;
        }
        show_cause(0);
        if (KnownAdbOnly(listed->serial) && SwitchToAdbOnly("known not to answer")) return true;
        // The first query may have come before adb listed the tablet: a companion that runs
        // already (the tablet was here before) is asked once more before anything is installed.
        if (round == 0 && ConnectIfAnswering()) return true;
        if (!installed) {
            const auto output = adb2_.RunCommand("install " + platform::QuoteArgument(common::App().ExeDir + "DuzorireZizevu.apk"),
                                                 devicelink::CAdbClient::kInstallTimeoutMs);
            if (output && devicelink::IsInstalledOutput(*output)) {
                SetStatusText(209);
                installed = true;
            }
        }
        const auto started = adb2_.RunCommand(kStartService, timing_.start_service_timeout_ms);
        const bool refused = started && started->find("Error:") != std::string::npos;
        if (ConnectIfAnswering()) return true;
        const char* why = !installed ? "not installed" : refused ? "service did not start"
                          : since_start.elapsed() >= timing_.companion_grace_ms ? "does not answer" : nullptr;
        if (why && SwitchToAdbOnly(why)) return true;
        if (round >= timing_.companion_rounds) {
            SetHomeState(kNotConnected);
            return true;
        }
        if (QuitWithin(timing_.companion_pause_ms)) return false;
    }
}

void CHomeWnd::AdvanceAnimation() {
    animation_.Advance();
    const gui::RECT strip{kTrackRight - kTrackWidth, kTrackTop, kTrackRight, kTrackTop + track_.height()};
    Invalidate(&strip);
}

gui::LRESULT CHomeWnd::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    switch (message) {
        case kMsgApplyState: ApplyState(static_cast<int>(wparam), reinterpret_cast<const Queried*>(lparam)); return 0;
        case kMsgSetStatus:
            status_text_ = LoadString(static_cast<int>(wparam));
            Invalidate();
            return 0;
        case kMsgSetCause:
            cause_text_ = wparam ? LoadString(static_cast<int>(wparam)) : std::string();
            Invalidate();
            return 0;
        case pagebase::kMsgInterfaceChange:
            device_changed_.Set();
            if (wparam) {
                if (state_ != kConnected) ApplyState(kConnecting, nullptr);
                EnsureDetectionThread();
                detect_.Set();
            } else {
                // Asking the companion may take seconds: not on this thread.
                EnsureDetectionThread();
                removed_.Set();
            }
            return 0;
        case platform::WM_TIMER:
            if (wparam == kFollowUpTimer) {
                KillTimer(kFollowUpTimer);
                gui::PostMessage(main_window_, pagebase::kMsgInstalledListReady, 0, 0);
            } else if (wparam == kAnimationTimer) {
                AdvanceAnimation();
            }
            return 0;
        case platform::WM_COMMAND:
            switch (static_cast<int>(wparam)) {
                case kCmdConnect:
                    if (devicelink::CountAdbInterfaces() == 1) {
                        if (state_ != kConnecting) ApplyState(kConnecting, nullptr);
                        EnsureDetectionThread();
                        detect_.Set();
                    } else {
                        uitoolkit::CMessageWindow(LoadString(215), main_window_, LoadString(216), false).DoModal();
                    }
                    return 0;
                case kCmdDisconnect:
                    if (uitoolkit::CMessageWindow(LoadString(215), main_window_, LoadString(219), true).DoModal() == uitoolkit::IDOK &&
                        state_ == kConnected)
                        ApplyState(kNotConnected, nullptr);
                    return 0;
                case kCmdGuide: CUSBDebugTipsWnd(main_window_).DoModal(); return 0;
                default: return 0;
            }
        default: return pagebase::CNaviDialog::WindowProc(message, wparam, lparam);
    }
}

void CHomeWnd::OnDraw(gui::Canvas& canvas) {
    pagebase::CNaviDialog::OnDraw(canvas);
    const int state = state_;
    if (state == kNotConnected) {
        canvas.AlphaBlend({424 - welcome_.width(), 110, 424, 110 + welcome_.height()}, welcome_, {0, 0, welcome_.width(), welcome_.height()});
        gui::RECT line;
        Text(canvas, LoadString(136), 460, 166, 5, kDark, &line);
        Text(canvas, LoadString(137), 462, line.bottom + 18, 3, kDark, &line);
        Text(canvas, LoadString(138), 462, line.bottom + 12, 1, kGrey, &line);
        Text(canvas, LoadString(139), 462, line.bottom + 2, 1, kGrey, &line);
        howLink_.rect = {line.right + 4, line.top, line.right + 4 + howLink_.rect.Width(), line.top + howLink_.rect.Height()};
        uitoolkit::DrawTextItem(canvas, howLink_);
        const int width = connectButton_.rect.Width(), height = connectButton_.rect.Height();
        connectButton_.rect = {462, line.bottom + 18, 462 + width, line.bottom + 18 + height};
        uitoolkit::DrawImageItem(canvas, connectButton_);
    } else if (state == kConnecting) {
        const int left = kTrackRight - kTrackWidth;
        canvas.AlphaBlend({left, kTrackTop, kTrackRight, kTrackTop + track_.height()}, track_, {0, 0, track_.width(), track_.height()});
        animation_.Draw(canvas, left, kTrackTop);
        gui::RECT heading{left, kTrackTop - 70, kTrackRight, kTrackTop - 30};
        canvas.SetFont(Font(4));
        canvas.SetTextColor(kDark);
        canvas.DrawText(LoadString(117), heading, gui::DT_CENTER | gui::DT_SINGLELINE);
        gui::RECT status{left - 100, kTrackTop + 30, kTrackRight + 100, kTrackTop + 60};
        canvas.SetFont(Font(2));
        canvas.SetTextColor(kLightGrey);
        canvas.DrawText(status_text_, status, gui::DT_CENTER | gui::DT_SINGLELINE);
        if (!cause_text_.empty()) {
            gui::RECT guide{left - 60, kTrackTop + 75, kTrackRight + 60, kTrackTop + 200};
            canvas.SetFont(Font(1));
            canvas.SetTextColor(kDark);
            canvas.DrawText(cause_text_, guide, gui::DT_CENTER | gui::DT_WORDBREAK);
        }
    } else {
        const auto details = Details();
        const auto figures = Figures();
        canvas.AlphaBlend({424 - device_.width(), 110, 424, 110 + device_.height()}, device_, {0, 0, device_.width(), device_.height()});
        gui::RECT line;
        Text(canvas, details.mode.empty() ? "    " : details.mode, 477, 110, 4, kDark, &line);
        disconnectLink_.rect = {line.right + 30, line.top + 8, line.right + 30 + disconnectLink_.rect.Width(),
                                line.top + 8 + disconnectLink_.rect.Height()};
        uitoolkit::DrawTextItem(canvas, disconnectLink_);
        Text(canvas, std::string(LoadString(119)) + details.mode, 479, line.bottom + 6, 1, kGrey, &line);
        Text(canvas, std::string(LoadString(120)) + details.android_version, 479, line.top + 18 + 4, 1, kGrey, &line);
        uitoolkit::DrawSeparator(canvas, {479, line.bottom + 20, 926, line.bottom + 21}, true);
        Text(canvas, LoadString(121), 479, line.bottom + 40, 1, kLightGrey, &line);
        const std::pair<std::uint32_t, std::uint32_t> storage[2] = {{figures.internal_total, figures.internal_free},
                                                                     {figures.sd_total, figures.sd_free}};
        for (int i = 0; i < 2; ++i) {
            Text(canvas, LoadString(122 + i), 479, line.bottom + 24 - (i ? 0 : 0), 1, kDark, &line);
            const auto [total, free] = storage[i];
            const std::uint32_t used = total > free ? total - free : 0;
            const int bar_left = line.right + 15;
            uitoolkit::CDaviraProgressItem bar;
            bar.image = bar_;
            bar.rect = {bar_left, line.top + 4, bar_left + kStorageBarWidth, line.top + 4 + bar_.height()};
            bar.total = total;
            bar.done = used;
            uitoolkit::DrawProgressItem(canvas, bar);
            Text(canvas, common::FormatSizeKB(used) + "/" + common::FormatSizeKB(total), bar.rect.right + 15, line.top, 1, kGrey);
        }
        for (const auto& button : fileButtons_) uitoolkit::DrawImageItem(canvas, button);
    }
}

}  // namespace shell
