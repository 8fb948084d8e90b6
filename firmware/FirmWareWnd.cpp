#include "firmware/FirmWareWnd.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <mutex>

#include "common/AppValues.h"
#include "common/InstanceNames.h"
#include "common/StringTable.h"
#include "devicelink/AdbPresence.h"
#include "pagebase/AppMessages.h"
#include "pagebase/MainFonts.h"
#include "pagebase/PageWorkers.h"
#include "platform/Diagnostics.h"
#include "platform/ProfileFile.h"
#include "platform/gui/Desktop.h"
#include "uitoolkit/PopupWindows.h"
#include "uitoolkit/SkinImages.h"
#include "usage/Statistics.h"

namespace firmware {
namespace {

using common::LoadString;

enum Text {
    kPageCaption = 107, kChooseImageFirst = 143, kStartLabel = 145, kNotesHeading = 146, kFirstNote = 147, kFlashing = 151,
    kFlashFailedNote = 152, kDoneLabel = 153, kHoursText = 161, kMinutesText = 162, kFormatQuestion = 164,
    kFormatCaption = 165, kImageRefused = 166, kNoDevice = 174, kConfirmFlash = 177, kFlashSucceeded = 205,
    kFlashFailed = 206, kManualCaption = 211, kManualSteps = 212, kManualIntro = 213
};
enum Picture { kPathBoxPicture = 152, kStartPicture = 153, kChoosePicture = 154 };
enum Callback { kStarted = 1, kProgress = 2, kFailed = 3, kWaiting = 4, kSucceeded = 5, kAskFormat = 8 };

constexpr int kImageFilter = 458;  // "固件镜像 (*.img)"
constexpr int kChooseLabel = 414;
constexpr int kManualLabel = 415;
constexpr int kFirmwarePathChars = 511;
constexpr int kProgressHalfWidth = 536;
constexpr gui::COLORREF kPathColour = gui::RGB(51, 51, 51), kNoteColour = gui::RGB(136, 136, 136),
                        kGreen = gui::RGB(136, 171, 75), kFailureColour = gui::RGB(221, 75, 57);

// Process-wide: the page the callbacks act on, the flashing flag and the moment of the first
// progress report. The gate is held only while a callback posts to the page, so the page can
// cut the callbacks off before its plug-in goes.
struct FlashState {
    std::mutex gate;
    // Set in OnInitDialog, cleared in the destructor and read in Relay, in all three under the
    // gate. While it is null a callback returns 0 at once.
    CFirmWareWnd* page = nullptr;
    bool flashing = false;  // window thread only
    QElapsedTimer firstReport;
};

FlashState& State() {
    static FlashState state;
    return state;
}

}  // namespace

// The eight callbacks: each reaches the page as a sent message (directly when called on the
// window thread, from inside the hook).
struct FlashCallbackRelay {
    static std::int32_t Relay(int order, std::int32_t second) {
        std::unique_lock gate(State().gate);
        CFirmWareWnd* page = State().page;
        if (!page) return 0;
        if (gui::OnUiThread()) {
            gate.unlock();
            return static_cast<std::int32_t>(gui::SendMessage(page, pagebase::kMsgFlashCallback, order, second));
        }
        const auto answer = gui::PostForAnswer(page, pagebase::kMsgFlashCallback, order, second);
        gate.unlock();
        return static_cast<std::int32_t>(answer.Wait());
    }
    template <int kOrder>
    static std::int32_t Callback(std::int32_t, std::int32_t second) {
        return Relay(kOrder, second);
    }
};

// Splits whole seconds by integer division: 125 gives 2 minutes 5 seconds, and 7325 gives 7325 /
// 3600 = 2 hours, 122 % 60 = 2 minutes and 5 seconds. 3599 is the last value shown without hours.
std::string ElapsedTimeText(long long seconds) {
    char text[64];
    // The formats are the string table's own texts 161 and 162.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    if (seconds < 3600)
        std::snprintf(text, sizeof text, LoadString(kMinutesText), static_cast<int>(seconds / 60), static_cast<int>(seconds % 60));
    else
        std::snprintf(text, sizeof text, LoadString(kHoursText), static_cast<int>(seconds / 3600), static_cast<int>(seconds / 60 % 60),
                      static_cast<int>(seconds % 60));
#pragma GCC diagnostic pop
    return text;
}

CFirmWareWnd::CFirmWareWnd(gui::Window* main_window, FlashTiming timing) : CNaviDialog(main_window), timing_(timing) {}

CFirmWareWnd::~CFirmWareWnd() {
    KillTimer(kElapsedTimer);
    KillTimer(kEntryTimer);
    {
        std::lock_guard gate(State().gate);
        if (State().page == this) State().page = nullptr;
    }
    // Callbacks waiting for this page go on with 0, so the plug-in's threads can end.
    QCoreApplication::removePostedEvents(this);
    adbClient_.Cancel();
    pagebase::StopPageWorkers({&rebooter_}, {.end_children_after_ms = kDestroyStopMs});
    // The manager frees the plug-in with it; nothing is unloaded one by one.
    if (managerModule_) platform::FreeModule(managerModule_);
}

bool CFirmWareWnd::BindFlashPlugin() {
    const std::string library = common::App().ExeDir + kManagerFile;
    int error = 0;
    managerModule_ = platform::LoadModule(library, &error);
    if (managerModule_) {
        const auto get_manager =
            reinterpret_cast<const addinhostex::PluginManApi* (*)()>(platform::FindModuleExport(managerModule_, plugins::kGetPluginManExport));
        manager_ = get_manager ? get_manager() : nullptr;
    } else {
        platform::OutputDebugString("LoadLibrary: " + library + " Error Code = " + std::to_string(error) + "\n");
    }
    if (!manager_) {
        platform::OutputDebugString("LoadPluginCenter Error========\n");
        return false;
    }
    // The program folder only: a file of that name where RiderIruv was started is not ours.
    const std::string plugin_path = common::App().ExeDir + kPluginFile;
    const addinhostex::PluginDesc desc{kPluginId, plugin_path.c_str()};
    manager_->LoadPlugin(&desc);
    plugin_ = static_cast<const DidiZuradoApi*>(manager_->GetPluginInterface(kPluginId));
    if (!plugin_) {
        platform::OutputDebugString("Load DidiZuradoFun Error\n");
        return false;
    }
    using Relay = FlashCallbackRelay;
    if (!plugin_->Initialise || plugin_->Initialise(this, Relay::Callback<1>, Relay::Callback<2>, Relay::Callback<3>, Relay::Callback<4>,
                                                    Relay::Callback<5>, Relay::Callback<6>, Relay::Callback<7>, Relay::Callback<8>) != 0) {
        plugin_ = nullptr;
        return false;
    }
    hook_ = plugin_->MessageHook;
    return true;
}

bool CFirmWareWnd::SetFirmwareImage(const std::string& path) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error) || view_ == kFlashingView) return false;
    const bool accepted = plugin_ && plugin_->SetImage && plugin_->SetImage(path.c_str()) == 0;
    if (accepted) {
        imagePath_ = path;
        pathBox_.text = path;
        platform::WritePrivateProfileString("firmware", "path", path, common::App().IniPath);
    } else {
        // A refused image leaves nothing chosen: "立即升级" must not flash the one before.
        imagePath_.clear();
        pathBox_.text = LoadString(kChooseImageFirst);
    }
    Invalidate(&pathBoxRect_);
    return accepted;
}

// Switches texts and visibility but leaves State().flashing alone. In the flashing view the start
// button becomes a disabled "done" button, which OnFlashEnded enables again so that Start can lead
// back.
void CFirmWareWnd::SetFlashView(int view) {
    view_ = view;
    const bool flashing = view == kFlashingView;
    startButton_.text = LoadString(flashing ? kDoneLabel : kStartLabel);
    uitoolkit::SetItemState(flashing ? uitoolkit::kDisabled : uitoolkit::kNormal, startButton_);
    // The cast gives the braced list a single pointer type, as the button is an image item and the
    // other two are text items.
    for (auto* item : {static_cast<uitoolkit::CDaviraTextItem*>(&chooseButton_), &manualLink_, &pathBox_}) item->visible = !flashing;
    for (auto* item : {&flashingHeading_, &percentText_, &elapsedText_}) item->visible = flashing;
    progress_.visible = flashing;
    Invalidate();
}

void CFirmWareWnd::OnInitDialog() {
    CNaviDialog::OnInitDialog();
    {
        std::lock_guard gate(State().gate);
        State().page = this;
    }
    fonts_ = pagebase::MakeMainFonts().font;
    PlaceItems();
    BindFlashPlugin();
    SetFlashView(kNormalView);
    const std::string& handed_over = common::App().FirmwarePathArg;
    SetFirmwareImage(handed_over.empty()
                         ? platform::GetPrivateProfileString("firmware", "path", "", kFirmwarePathChars, common::App().IniPath)
                         : handed_over);
}

void CFirmWareWnd::PlaceItems() {
    uitoolkit::LoadPngResource(chooseButton_.image, kChoosePicture, true);
    chooseButton_.owner = this;
    chooseButton_.text = LoadString(kChooseLabel);
    uitoolkit::PlaceImageItem(chooseButton_, 150, 809, std::nullopt, kCmdChooseImage);

    QImage box;
    uitoolkit::LoadPngResource(box, kPathBoxPicture, true);
    pathBoxRect_ = {211, 144, chooseButton_.rect.left - 12, 144 + box.height()};
    pathBoxPicture_ = uitoolkit::StretchThreePart(box, pathBoxRect_.Width());
    pathBox_.owner = this;
    pathBox_.rect = {pathBoxRect_.left + 10, pathBoxRect_.top, pathBoxRect_.right - 10, pathBoxRect_.bottom};
    pathBox_.format = gui::DT_LEFT | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_END_ELLIPSIS;
    pathBox_.textColour = kPathColour;

    notesHeading_.text = LoadString(kNotesHeading);
    uitoolkit::PlaceTextItem(notesHeading_, pathBoxRect_.bottom + 49, this, 272, fonts_[2], -1);
    separator_ = {270, notesHeading_.rect.bottom + 8, 808, notesHeading_.rect.bottom + 9};
    int top = separator_.bottom + 12;
    for (std::size_t i = 0; i < notes_.size(); ++i) {
        notes_[i].text = LoadString(kFirstNote + static_cast<int>(i));
        notes_[i].textColour = kNoteColour;
        notes_[i].format = gui::DT_LEFT | gui::DT_SINGLELINE;
        uitoolkit::PlaceTextItem(notes_[i], top, this, 306, std::nullopt, -1);
        top = notes_[i].rect.bottom + 5;
    }

    uitoolkit::LoadPngResource(startButton_.image, kStartPicture, true);
    startButton_.owner = this;
    startButton_.text = LoadString(kStartLabel);
    uitoolkit::PlaceImageItem(startButton_, notes_.back().rect.bottom + 47, 306 + startButton_.image.width() / 4, fonts_[2], kCmdStart);
    startButton_.textColour = gui::RGB(255, 255, 255);

    QFont underlined = fonts_[1];
    underlined.setUnderline(true);
    manualLink_.text = LoadString(kManualLabel);
    manualLink_.textColour = kGreen;
    uitoolkit::PlaceTextItem(manualLink_, 0, this, startButton_.rect.right + 25, underlined, kCmdManualFlashing);
    manualLink_.rect.top = startButton_.rect.bottom - manualLink_.rect.Height();
    manualLink_.rect.bottom = startButton_.rect.bottom;

    percentText_.textColour = kGreen;
    percentText_.format = gui::DT_LEFT | gui::DT_SINGLELINE;
    ShowHeading(kFlashing);
    progress_.image = uitoolkit::MakeProgressPicture(kProgressHalfWidth);
    progress_.owner = this;
    progress_.total = 100;
    progress_.rect = {273, flashingHeading_.rect.bottom + 16, 273 + kProgressHalfWidth, flashingHeading_.rect.bottom + 16 + progress_.image.height()};
    elapsedText_.owner = this;
    elapsedText_.textColour = kNoteColour;
    elapsedText_.format = gui::DT_RIGHT | gui::DT_BOTTOM | gui::DT_SINGLELINE;
    elapsedText_.rect = {progress_.rect.right - 200, flashingHeading_.rect.top, progress_.rect.right, flashingHeading_.rect.bottom};
    failureText_.owner = this;
    failureText_.text = LoadString(kFlashFailedNote);
    failureText_.textColour = kFailureColour;
    failureText_.format = gui::DT_LEFT | gui::DT_SINGLELINE;
    uitoolkit::PlaceTextItem(failureText_, progress_.rect.bottom + 12, this, 273, std::nullopt, -1);
    SetPercent(0);

    imageItems = {&chooseButton_, &startButton_};
    textItems = {&manualLink_};
}

// The notes and the start button belong to both views; the rest is drawn for one of them. The
// failure note needs failed_ as well as the flashing view.
void CFirmWareWnd::OnDraw(gui::Canvas& canvas) {
    CNaviDialog::OnDraw(canvas);
    if (view_ == kNormalView) {
        canvas.AlphaBlend(pathBoxRect_, pathBoxPicture_, {0, 0, pathBoxPicture_.width(), pathBoxPicture_.height()});
        uitoolkit::DrawTextItem(canvas, pathBox_);
        uitoolkit::DrawImageItem(canvas, chooseButton_);
        uitoolkit::DrawTextItem(canvas, manualLink_);
    } else {
        for (const auto* item : {&flashingHeading_, &percentText_, &elapsedText_}) uitoolkit::DrawTextItem(canvas, *item);
        uitoolkit::DrawProgressItem(canvas, progress_);
        if (failed_) uitoolkit::DrawTextItem(canvas, failureText_);
    }
    uitoolkit::DrawTextItem(canvas, notesHeading_);
    uitoolkit::DrawSeparator(canvas, separator_, true);
    for (const auto& note : notes_) uitoolkit::DrawTextItem(canvas, note);
    uitoolkit::DrawImageItem(canvas, startButton_);
}

gui::LRESULT CFirmWareWnd::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    if (hook_) hook_(this, message, wparam, lparam);
    switch (message) {
        case platform::WM_COMMAND:
            switch (static_cast<int>(wparam)) {
                case kCmdChooseImage: ChooseImage(); return 0;
                case kCmdStart: Start(); return 0;
                case kCmdManualFlashing: ShowManualFlashing(); return 0;
                default: break;
            }
            break;
        case platform::WM_TIMER:
            if (wparam == kElapsedTimer) {
                OnElapsedTimer();
                return 0;
            }
            if (wparam == kEntryTimer) {
                KillTimer(kEntryTimer);
                if (!State().flashing) SetFlashView(kNormalView);
                return 0;
            }
            break;
        case pagebase::kMsgFlashCallback: return OnFlashCallback(static_cast<int>(wparam), static_cast<std::int32_t>(lparam));
        case common::kMsgFirmwarePath:
            if (lparam) SetFirmwareImage(*reinterpret_cast<const std::string*>(lparam));
            return 0;
        default: break;
    }
    return CNaviDialog::WindowProc(message, wparam, lparam);
}

gui::LRESULT CFirmWareWnd::OnFlashCallback(int order, std::int32_t second) {
    switch (order) {
        case kStarted: OnFlashStarted(); return 0;
        case kProgress: OnFlashProgress(second); return 0;
        case kFailed: OnFlashEnded(false); return 0;
        case kWaiting: OnTabletWaiting(second != 0); return 0;
        case kSucceeded: OnFlashEnded(true); return 0;
        case kAskFormat: return AskFormat() ? 1 : 0;
        default: return 0;
    }
}

void CFirmWareWnd::TellMainWindow(int status_text, bool close_allowed) {
    gui::SendMessage(main_window_, pagebase::kMsgStatusText, static_cast<gui::WPARAM>(status_text), 0);
    gui::SendMessage(main_window_, pagebase::kMsgCloseAllowed, close_allowed ? 1 : 0, 0);
}

// The flashing view's heading ("正在刷机", then how it ended), the percent right after it.
void CFirmWareWnd::ShowHeading(int string_id) {
    flashingHeading_.text = LoadString(string_id);
    uitoolkit::PlaceTextItem(flashingHeading_, 120, this, 273, fonts_[3], -1);
    const std::string percent = percentText_.text;
    // The rectangle is sized for the longest text so that going from 9% to 100% needs no new
    // placement; the real text is put back afterwards. The heading's width differs by outcome,
    // hence the new placement with each heading.
    percentText_.text = "100%     ";  // placed for its widest
    uitoolkit::PlaceTextItem(percentText_, 120, this, flashingHeading_.rect.right + 18, fonts_[3], -1);
    percentText_.text = percent;
}

void CFirmWareWnd::OnTabletWaiting(bool there) {
    if (waitingTablet_ == there) return;
    waitingTablet_ = there;
    gui::PostMessage(main_window_, pagebase::kMsgFlashModeTablet, there ? 1 : 0, 0);
}

void CFirmWareWnd::OnFlashStarted() {
    KillTimer(kEntryTimer);  // it started: the wait for its start is over
    OnTabletWaiting(false);
    ShowHeading(kFlashing);
    failed_ = false;
    State().firstReport.invalidate();  // each flash times itself
    SetFlashView(kFlashingView);
    SetPercent(0);
    elapsedText_.text.clear();
    Invalidate();
    TellMainWindow(kFlashing, false);
    State().flashing = true;
}

void CFirmWareWnd::OnFlashProgress(int percent) {
    // A report after "完成" took the page back to its normal view changes nothing there.
    if (view_ != kFlashingView) return;
    // The clock starts with the first progress report, not with the started one, and the display
    // begins at one second until the first timer tick recalculates it.
    if (!State().firstReport.isValid()) {
        State().firstReport.start();
        SetTimer(kElapsedTimer, timing_.elapsed_ms);
        elapsedText_.text = ElapsedTimeText(1);
        Invalidate(&elapsedText_.rect);
    }
    SetPercent(percent);
    // Reports may come by the hundred a second and hold up the plug-in while they wait: they
    // only mark the page; what they change is painted at most once a frame.
    if (progressPaintPending_) return;
    progressPaintPending_ = true;
    // Reports within the same 16 ms share one paint that shows the latest value: after 41, 42 and
    // 43 just 43 appears. With the page as context, Qt drops the call if the page is destroyed
    // first.
    QTimer::singleShot(kProgressPaintMs, this, [this] {
        progressPaintPending_ = false;
        Invalidate(&percentText_.rect);
        Invalidate(&progress_.rect);
    });
}

void CFirmWareWnd::OnFlashEnded(bool succeeded) {
    KillTimer(kElapsedTimer);
    if (view_ == kFlashingView) {
        if (succeeded) SetPercent(100);  // a failure keeps the percent it got to
        ShowHeading(succeeded ? kFlashSucceeded : kFlashFailed);
        failed_ = !succeeded;
        uitoolkit::SetItemState(uitoolkit::kNormal, startButton_);
        Invalidate();
    }
    TellMainWindow(succeeded ? kFlashSucceeded : kFlashFailed, true);
    State().flashing = false;
}

// Blocks in a modal window on the window thread while the calling plug-in thread waits in Relay.
// Anything but OK counts as no.
bool CFirmWareWnd::AskFormat() {
    uitoolkit::CMessageWindow question(LoadString(kFormatCaption), main_window_, LoadString(kFormatQuestion), true);
    return question.DoModal() == uitoolkit::IDOK;
}

void CFirmWareWnd::SetPercent(int percent) {
    progress_.done = static_cast<std::uint32_t>(std::clamp(percent, 0, 100));
    char text[32];
    // The five trailing spaces match the text ShowHeading measures. The longest int takes 11
    // characters, so 17 plus the terminator fit into the buffer.
    std::snprintf(text, sizeof text, "%d%%     ", percent);
    percentText_.text = text;
}

void CFirmWareWnd::OnElapsedTimer() {
    // Whole seconds, rounded down: 65400 ms gives 65. Without a first report the result is 0.
    const long long seconds = State().firstReport.isValid() ? State().firstReport.elapsed() / 1000 : 0;
    elapsedText_.text = ElapsedTimeText(seconds);
    Invalidate(&elapsedText_.rect);
}

void CFirmWareWnd::ChooseImage() {
    const std::string path = gui::ChooseFile(this, "", LoadString(kImageFilter));
    if (path.empty()) return;
    if (!SetFirmwareImage(path)) {
        uitoolkit::CMessageWindow message(LoadString(kPageCaption), main_window_, LoadString(kImageRefused), false);
        message.DoModal();
    }
}

void CFirmWareWnd::Start() {
    if (view_ == kFlashingView) {
        SetFlashView(kNormalView);
        return;
    }
    failed_ = false;
    std::error_code error;
    if (imagePath_.empty() || !std::filesystem::is_regular_file(imagePath_, error)) {
        uitoolkit::CMessageWindow message(LoadString(kPageCaption), main_window_, LoadString(kChooseImageFirst), false);
        message.DoModal();
        return;
    }
    // A tablet already in its flashing mode (a failed flash, or entered by hand as the manual
    // steps say) is flashed where it is; otherwise exactly one adb tablet is rebooted into it.
    const bool waiting = waitingTablet_ && devicelink::CountAdbInterfaces() == 0;
    if (!waiting && devicelink::CountAdbInterfaces() != 1) {
        uitoolkit::CMessageWindow message(LoadString(kPageCaption), main_window_, LoadString(kNoDevice), false);
        message.DoModal();
        return;
    }
    uitoolkit::CMessageWindow confirm(LoadString(kPageCaption), main_window_, LoadString(kConfirmFlash), true);
    if (confirm.DoModal() == uitoolkit::IDOK) {
        SetTimer(kEntryTimer, timing_.entry_ms);
        SetPercent(0);
        elapsedText_.text.clear();
        SetFlashView(kFlashingView);
        if (waiting) {
            gui::SendMessage(this, DIDI_MSG_FLASH_NOW, 0, 0);  // for the plug-in's hook
        } else {
            pagebase::StopPageWorkers({&rebooter_}, {.end_children_after_ms = kDestroyStopMs});  // the last reboot's thread, long over
            rebooter_ = platform::WorkerThread::Start([this] {
                adbClient_.RunCommand("reboot efex", kRebootEfexTimeoutMs);
                return 0u;
            });
        }
    }
    usage::SendStatEvent("StartBrush");
}

void CFirmWareWnd::ShowManualFlashing() {
    uitoolkit::CMessageWindow message(LoadString(kManualCaption), main_window_, std::string(LoadString(kManualIntro)) + LoadString(kManualSteps), false);
    message.DoModal();
}

void CFirmWareWnd::PreviewFlashing(int percent, long long seconds, bool failed) {
    State().firstReport.invalidate();
    SetFlashView(kFlashingView);
    SetPercent(percent);
    elapsedText_.text = ElapsedTimeText(seconds);
    failed_ = failed;
    // Must follow SetFlashView, which disables the button.
    if (failed) uitoolkit::SetItemState(uitoolkit::kNormal, startButton_);
    Invalidate();
}

}  // namespace firmware
