/*
 * Draws the page where a tablet connects and carries the connection flow's reports onto the
 * window's thread. The flow calls the Show methods from its own threads; these pass the change on
 * with SendMessage, and WindowProc applies it while the caller waits. ApplyState moves between the
 * welcome, connecting and device views, refilling the item lists and setting the timers, and
 * OnDraw then paints whatever state_ names. Clicks come back as WM_COMMAND and go to the flow, a
 * file window or a dialog. Only details_ and figures_ are guarded by data_lock_; the texts and the
 * offer rely on being changed on the window's thread.
 */
#include "shell/HomePage.h"

#include <QPainter>

#include <tuple>

#include "common/AppValues.h"
#include "common/SizeFormat.h"
#include "common/StringTable.h"
#include "devicelink/AdbHost.h"
#include "devicelink/AdbPresence.h"
#include "devicelink/TabletRoute.h"
#include "pagebase/AppMessages.h"
#include "pagebase/PageWorkers.h"
#include "platform/gui/Desktop.h"
#include "shell/UsbDebugGuide.h"
#include "shell/VErurizAve.h"
#include "uitoolkit/PopupWindows.h"
#include "uitoolkit/SkinImages.h"
#include "usage/Statistics.h"

namespace shell {
namespace {

using common::LoadString;

using pagebase::kMsgHomeAdbProblem, pagebase::kMsgHomeApplyState, pagebase::kMsgHomeSetCause, pagebase::kMsgHomeSetStatus;
constexpr gui::WPARAM kAnimationTimer = 51;
constexpr gui::WPARAM kFollowUpTimer = 52;
// kCmdSystemFiles and kCmdSdFiles must stay consecutive, because Layout gives file button i the
// command kCmdSystemFiles + i.
constexpr int kCmdGuide = 1001, kCmdSystemFiles = 1002, kCmdSdFiles = 1003, kCmdDisconnect = 1004, kCmdConnect = 1005, kCmdTakeOver = 1006,
              kCmdUsbAccess = 1007;
constexpr int kStringOtherAdbVersion = 343, kStringPortHeld = 445, kStringHolderVersion = 446, kStringWhatToDo = 447, kStringTakeOver = 448;
constexpr int kStringNoPermissions = 341, kStringUsbAccess = 541;
constexpr int kStringFlashingMode = 484;
constexpr gui::COLORREF kGreen = gui::RGB(136, 171, 75);
constexpr gui::COLORREF kDark = gui::RGB(51, 51, 51);
constexpr gui::COLORREF kGrey = gui::RGB(85, 85, 85);
constexpr gui::COLORREF kLightGrey = gui::RGB(136, 136, 136);
constexpr int kStringUnknownFigure = 444;
// The track spans x 478 (818 - 340) to 818; the heading, status, guide text and offer of the
// connecting view are all placed relative to it.
constexpr int kTrackRight = 818, kTrackTop = 225, kTrackWidth = 340;
constexpr int kStorageBarWidth = 200;

// Numbers start at 1, so Font(1) is font[0]; a 0 would index far outside the array. Without a
// VErurizAve instance every number gives the shared text font.
const QFont& Font(int number) { return VErurizAve::Instance() ? VErurizAve::Instance()->Fonts().font[static_cast<std::size_t>(number - 1)] : uitoolkit::SharedTextFont(); }

// The first DrawText only measures: it grows the empty rectangle at (x, y) to the text's size, and
// the second draws into it. `placed` hands that rectangle back, so a caller can put the next line
// or link relative to it.
void Text(gui::Canvas& canvas, const std::string& text, int x, int y, int font, gui::COLORREF colour, gui::RECT* placed = nullptr) {
    canvas.SetFont(Font(font));
    canvas.SetTextColor(colour);
    gui::RECT rect{x, y, x, y};
    canvas.DrawText(text, rect, gui::DT_CALCRECT | gui::DT_SINGLELINE);
    canvas.DrawText(text, rect, gui::DT_LEFT | gui::DT_SINGLELINE);
    if (placed) *placed = rect;
}

}  // namespace

// connection_ gets this page as its view before the page is set up, so the flow is not started
// here but at the end of OnInitDialog.
CHomeWnd::CHomeWnd(gui::Window* main_window, Timing timing)
    : pagebase::CNaviDialog(main_window), timing_(timing), connection_(timing, *this) {}

CHomeWnd::~CHomeWnd() {
    CloseFileWindows();
    // Its threads may be waiting for this window to take a change: keep handling messages.
    connection_.Stop(pagebase::HandlePendingMessages);
    devicelink::SetTabletRoute(nullptr);  // the route was this page's connection's
}

// Returns a copy made under the lock, so a caller on another thread never sees details half
// replaced by ApplyState.
devicelink::DeviceDetails CHomeWnd::Details() const {
    std::lock_guard guard(data_lock_);
    return details_;
}

// Locks separately from Details(): on another thread, a new connection may fall between the two
// calls and the results then belong to different moments.
devicelink::StorageFigures CHomeWnd::Figures() const {
    std::lock_guard guard(data_lock_);
    return figures_;
}

// The order matters: pictures are loaded before Layout, which computes positions from their
// widths, and the welcome view is applied before the flow starts, so that the flow's first report
// replaces it and not the reverse.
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
    offerLink_.textColour = kGreen;
    for (int i = 0; i < 2; ++i) {
        uitoolkit::LoadPngResource(fileButtons_[i].image, 149, true);
        fileButtons_[i].owner = this;
        fileButtons_[i].text = LoadString(124 + i);
        fileButtons_[i].textColour = gui::RGB(255, 255, 255);
    }
    Layout();
    ApplyState(kNotConnected, nullptr);
    if (timing_.start_flow) connection_.Start();
}

// data_lock_ is held to the end and is not recursive, so nothing called from here may use
// Details() or Figures().
void CHomeWnd::PreviewState(int state, const devicelink::DeviceDetails& details, const devicelink::StorageFigures& figures,
                            int status_string, int cause_string) {
    std::lock_guard guard(data_lock_);
    state_ = state;
    details_ = details;
    figures_ = figures;
    status_text_ = LoadString(status_string);
    SetCause(cause_string);
    animation_.Place(40, animation_.Picture().width());
    Invalidate();
}

// Only the missing-permission cause brings an offer of its own. Any other cause withdraws the USB
// offer but leaves a take-over offer alone: after cause 341, cause 0 empties the text and removes
// the link, while with kTakeOverPort on offer cause 0 empties the text only.
void CHomeWnd::SetCause(int string_id) {
    cause_text_ = string_id ? LoadString(string_id) : std::string();
    if (string_id == kStringNoPermissions) MakeOffer(GuideOffer::kUsbAccess);
    else if (offer_ == GuideOffer::kUsbAccess) MakeOffer(GuideOffer::kNone);
    Invalidate();
}

// Needs the button pictures loaded. For the connect button and the two links the positions are
// provisional: OnDraw moves them to follow the text and keeps just their width and height. The
// file buttons stay where they are put here.
void CHomeWnd::Layout() {
    QFont underlined = Font(1);
    underlined.setUnderline(true);
    uitoolkit::PlaceImageItem(connectButton_, 166 + 48 + 18 + 30 + 22 + 18, 462 + connectButton_.image.width() / 4, std::nullopt, kCmdConnect);
    uitoolkit::PlaceTextItem(howLink_, 166 + 48 + 18 + 30 + 12 + 2, this, 780, underlined, kCmdGuide);
    uitoolkit::PlaceTextItem(disconnectLink_, 118, this, 760, Font(1), kCmdDisconnect);
    // Each button takes a quarter of its picture's width plus a gap of 20. With a picture 400 wide
    // the values are 479 + 120 - 20 = 579 and 479 + 240 - 20 = 699.
    for (int i = 0; i < 2; ++i)
        uitoolkit::PlaceImageItem(fileButtons_[i], 420, 479 + (i + 1) * (fileButtons_[i].image.width() / 4 + 20) - 20, std::nullopt,
                                  kCmdSystemFiles + i);
}

// `answers` travels as a bare pointer to the caller's object. That works because SendMessage
// returns after the handler has run; a posted message could arrive when the object is gone.
void CHomeWnd::ShowHomeState(HomeView state, const TabletAnswers* answers) {
    gui::SendMessage(this, kMsgHomeApplyState, static_cast<gui::WPARAM>(state), reinterpret_cast<gui::LPARAM>(answers));
}

// The string's number crosses the threads, not its text: status_text_ is then written on the
// window's thread, where OnDraw reads it.
void CHomeWnd::ShowConnectingStatus(int string_id) { gui::SendMessage(this, kMsgHomeSetStatus, static_cast<gui::WPARAM>(string_id), 0); }

void CHomeWnd::ShowCause(int string_id) { gui::SendMessage(this, kMsgHomeSetCause, static_cast<gui::WPARAM>(string_id), 0); }

// In the guide area, where the whole text fits (the status line would cut it, and the
// connecting view's own status would overwrite it).
void CHomeWnd::ShowAdbProblem(int string_id, int port, int other_version) {
    // The take-over wording needs a known version. String 343 with version 0 falls back to the
    // plain text with the port, and no take-over is offered; with version 40 the three strings are
    // joined and the 1 in lparam asks for the offer.
    const bool other = string_id == kStringOtherAdbVersion && other_version > 0;
    const std::string text = other ? LoadString(kStringPortHeld, std::to_string(port)) + LoadString(kStringHolderVersion, std::to_string(other_version)) +
                                         LoadString(kStringWhatToDo)
                                   : LoadString(string_id, std::to_string(port));
    gui::SendMessage(this, kMsgHomeAdbProblem, reinterpret_cast<gui::WPARAM>(&text), other ? 1 : 0);
}

// The cause text doubles as the marker of who opened the connecting view. When the tablet goes,
// the welcome view returns only if that text is still this one; a connecting view that has since
// been given another cause, or none, is left to the flow. It reads and changes the page's state
// directly, so it belongs on the window's thread.
void CHomeWnd::ShowFlashingModeTablet(bool there) {
    const std::string text = LoadString(kStringFlashingMode);
    if (there && state_ != kConnected) {
        gui::SendMessage(this, kMsgHomeAdbProblem, reinterpret_cast<gui::WPARAM>(&text), 0);
    } else if (!there && state_ == kConnecting && cause_text_ == text) {
        ApplyState(kNotConnected, nullptr);
    }
}

// The link is taken out of textItems before it may be added again, so repeated offers never list
// it twice. One link serves both offers; its text and command are set anew each time.
void CHomeWnd::MakeOffer(GuideOffer offer) {
    offer_ = offer;
    std::erase(textItems, &offerLink_);
    if (offer != GuideOffer::kNone) {
        QFont underlined = Font(1);
        underlined.setUnderline(true);
        const bool take_over = offer == GuideOffer::kTakeOverPort;
        offerLink_.text = LoadString(take_over ? kStringTakeOver : kStringUsbAccess);
        uitoolkit::PlaceTextItem(offerLink_, kTrackTop + 205, this, 0, underlined, take_over ? kCmdTakeOver : kCmdUsbAccess);
        textItems.push_back(&offerLink_);
    }
    Invalidate();
}

void CHomeWnd::TabletGone() { gui::SendMessage(main_window_, pagebase::kMsgDeviceGone, 0, 0); }

// Must run on the window's thread. kConnected needs `answers`; the other states take null. It
// drops the previous view's items, offer and animation timer first, so each branch has only to add
// its own.
void CHomeWnd::ApplyState(int state, const TabletAnswers* answers) {
    // Stop keeps messages handled while the threads end, so a late report can still arrive here;
    // it must not open a view or set timers again.
    if (connection_.Stopping()) return;
    state_ = state;
    // A cause survives a repeated kConnecting, but the offer does not. A handler that wants an
    // offer therefore has to call MakeOffer after ApplyState.
    if (state != kConnecting) cause_text_.clear();
    offer_ = GuideOffer::kNone;
    imageItems.clear();
    textItems.clear();
    groupItems.clear();
    KillTimer(kAnimationTimer);
    if (state == kConnecting) {
        animation_.Restart();
        SetTimer(kAnimationTimer, timing_.animation_ms);
        gui::SendMessage(main_window_, pagebase::kMsgStatusText, 217, 0);
    } else if (state == kConnected && answers) {
        // The same tablet back (after a reboot, a flash, a replug) leaves the user on the page
        // they were at; a new tablet is shown here.
        const auto same = [](const devicelink::DeviceDetails& a, const devicelink::DeviceDetails& b) {
            return a.mode == b.mode && a.android_version == b.android_version && a.manufacturer == b.manufacturer && a.mac_address == b.mac_address;
        };
        // Compared before last_connected_ is overwritten below; the other way round every tablet
        // after the first would count as known.
        const bool known = connected_before_ && same(last_connected_, answers->details);
        connected_before_ = true;
        last_connected_ = answers->details;
        {
            // The lock covers just the two copies. It has to be free before the SendMessage
            // further down, as a handler reached from there may call Details() or Figures() on
            // this same thread.
            std::lock_guard guard(data_lock_);
            details_ = answers->details;
            figures_ = answers->figures;
        }
        textItems.push_back(&disconnectLink_);
        for (auto& button : fileButtons_) imageItems.push_back(&button);
        uitoolkit::SetItemState(answers->card ? uitoolkit::kNormal : uitoolkit::kDisabled, fileButtons_[1]);
        // A known tablet that was merely reconnecting keeps its file windows, since kConnecting
        // does not close them; kNotConnected does.
        if (!known) CloseFileWindows();
        // Used as a one-shot: WindowProc kills the timer at its first tick and then posts
        // kMsgInstalledListReady to the main window.
        SetTimer(kFollowUpTimer, timing_.follow_up_ms);
        gui::PostMessage(main_window_, pagebase::kMsgStatusText, 218, 0);
        if (!known) gui::SendMessage(main_window_, platform::WM_COMMAND, pagebase::kCmdFirstPage, 0);
        usage::SendStatEvent("ConnectDevice");
    } else {
        if (state == kNotConnected) CloseFileWindows();
        imageItems.push_back(&connectButton_);
        textItems.push_back(&howLink_);
        gui::PostMessage(main_window_, pagebase::kMsgStatusText, 141, 0);
    }
    Invalidate();
}

// There is at most one window per storage. The QPointer does not own it and turns null once the
// window is deleted, so the next click creates a new one. Without a sole device serial a message
// is shown and nothing opens.
void CHomeWnd::OpenFileWindow(files::TabletStorage storage) {
    auto& window = fileWindows_[storage == files::TabletStorage::SdCard ? 1 : 0];
    if (window) {
        gui::BringToFront(window);
        return;
    }
    files::TabletAccess tablet;
    const auto serial = devicelink::SoleDeviceSerial(tablet.host);
    if (!serial) {
        uitoolkit::CMessageWindow(LoadString(215), main_window_, LoadString(216), false).DoModal();
        return;
    }
    tablet.serial = *serial;
    // The query names the device: serial ABC123 asks for "host-serial:ABC123:features". It has to
    // come before the std::move below, which gives `tablet` away.
    tablet.features = tablet.host.Query("host-serial:" + *serial + ":features").text;
    window = new files::CTabletFilesWnd(main_window_, std::move(tablet), storage);
    window->Initialise();
    window->show();
}

// The windows belong to the tablet that was connected.
void CHomeWnd::CloseFileWindows() {
    for (auto& window : fileWindows_)
        if (window) window->CloseForGood();
}

// Repaints only the track's strip, as this runs at every animation tick (40 ms by default) and the
// texts around it have not changed.
void CHomeWnd::AdvanceAnimation() {
    animation_.Advance();
    const gui::RECT strip{kTrackRight - kTrackWidth, kTrackTop, kTrackRight, kTrackTop + track_.height()};
    Invalidate(&strip);
}

// The pointers in kMsgHomeApplyState and kMsgHomeAdbProblem belong to the waiting sender and are
// valid only until the handler returns, so their contents are copied, never kept.
gui::LRESULT CHomeWnd::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    switch (message) {
        case kMsgHomeApplyState: ApplyState(static_cast<int>(wparam), reinterpret_cast<const TabletAnswers*>(lparam)); return 0;
        case kMsgHomeSetStatus:
            status_text_ = LoadString(static_cast<int>(wparam));
            Invalidate();
            return 0;
        case kMsgHomeSetCause:
            SetCause(static_cast<int>(wparam));
            return 0;
        case kMsgHomeAdbProblem:
            // The view is switched first, because ApplyState drops the offer that MakeOffer sets
            // below. When already connecting it is skipped, so the animation runs on without a
            // restart.
            if (state_ != kConnecting) ApplyState(kConnecting, nullptr);
            cause_text_ = *reinterpret_cast<const std::string*>(wparam);
            status_text_.clear();  // nothing is being asked of the tablet meanwhile
            MakeOffer(lparam != 0 ? GuideOffer::kTakeOverPort : GuideOffer::kNone);
            return 0;
        case pagebase::kMsgInterfaceChange:
            // An arrival shows the connecting view at once, before the flow has looked. A
            // departure changes nothing here; the flow is told and reports what follows.
            if (wparam && state_ != kConnected) ApplyState(kConnecting, nullptr);
            connection_.InterfaceChanged(wparam != 0);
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
                    // Exactly one interface is required: with none or with two the message appears
                    // and the flow is not asked.
                    if (devicelink::CountAdbInterfaces() == 1) {
                        if (state_ != kConnecting) ApplyState(kConnecting, nullptr);
                        connection_.DetectAgain();
                    } else {
                        uitoolkit::CMessageWindow(LoadString(215), main_window_, LoadString(216), false).DoModal();
                    }
                    return 0;
                case kCmdDisconnect:
                    // The state is checked again after the dialog, because the tablet may have
                    // gone while it was open; an OK given then is ignored.
                    if (uitoolkit::CMessageWindow(LoadString(215), main_window_, LoadString(219), true).DoModal() == uitoolkit::IDOK &&
                        state_ == kConnected)
                        ApplyState(kNotConnected, nullptr);
                    return 0;
                case kCmdGuide: CUSBDebugTipsWnd(main_window_).DoModal(); return 0;
                case kCmdSystemFiles:
                    if (state_ == kConnected) OpenFileWindow(files::TabletStorage::Shared);
                    return 0;
                case kCmdSdFiles:
                    // The command is checked against the button's state as well, so it does
                    // nothing for a tablet without a card.
                    if (state_ == kConnected && fileButtons_[1].state != uitoolkit::kDisabled) OpenFileWindow(files::TabletStorage::SdCard);
                    return 0;
                case kCmdTakeOver:
                    // The offer goes before the request is made, so the link cannot be used a
                    // second time for the same problem. The cause text stays.
                    MakeOffer(GuideOffer::kNone);
                    connection_.TakeOverAdbPort();
                    return 0;
                case kCmdUsbAccess:
                    MakeOffer(GuideOffer::kNone);
                    connection_.GrantUsbAccess();
                    return 0;
                default: return 0;
            }
        default: return pagebase::CNaviDialog::WindowProc(message, wparam, lparam);
    }
}

// Each Text call returns its rectangle in `line`, and the next line is placed from it, so the
// column adapts to the font and the strings. Links and the connect button get their real
// rectangles during this pass.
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
        // The offer is drawn inside this block, so without a cause text it stays invisible even
        // when offer_ is set.
        if (!cause_text_.empty()) {
            gui::RECT guide{left - 60, kTrackTop + 75, kTrackRight + 60, kTrackTop + 200};
            canvas.SetFont(Font(1));
            canvas.SetTextColor(kDark);
            canvas.DrawText(cause_text_, guide, gui::DT_CENTER | gui::DT_WORDBREAK);
            if (offer_ != GuideOffer::kNone) {
                const int width = offerLink_.rect.Width(), height = offerLink_.rect.Height();
                const int centre = (guide.left + guide.right) / 2;
                // The right edge is the left edge plus the width, not centre + width / 2, so an
                // odd width survives the division: with centre 648 and width 101 the link spans
                // 598 to 699, still 101.
                offerLink_.rect = {centre - width / 2, guide.bottom + 6, centre - width / 2 + width, guide.bottom + 6 + height};
                uitoolkit::DrawTextItem(canvas, offerLink_);
            }
        }
    } else {
        const auto details = Details();
        const auto figures = Figures();
        canvas.AlphaBlend({424 - device_.width(), 110, 424, 110 + device_.height()}, device_, {0, 0, device_.width(), device_.height()});
        gui::RECT line;
        // An unnamed tablet gets four spaces, which leaves a measured rectangle to hang the
        // disconnect link on.
        Text(canvas, details.mode.empty() ? "    " : details.mode, 477, 110, 4, kDark, &line);
        disconnectLink_.rect = {line.right + 30, line.top + 8, line.right + 30 + disconnectLink_.rect.Width(),
                                line.top + 8 + disconnectLink_.rect.Height()};
        uitoolkit::DrawTextItem(canvas, disconnectLink_);
        Text(canvas, std::string(LoadString(119)) + details.mode, 479, line.bottom + 6, 1, kGrey, &line);
        Text(canvas, std::string(LoadString(120)) + details.android_version, 479, line.top + 18 + 4, 1, kGrey, &line);
        uitoolkit::DrawSeparator(canvas, {479, line.bottom + 20, 926, line.bottom + 21}, true);
        Text(canvas, LoadString(121), 479, line.bottom + 40, 1, kLightGrey, &line);
        const std::tuple<std::uint32_t, std::uint32_t, bool> storage[2] = {
            {figures.internal_total, figures.internal_free, figures.internal_unknown}, {figures.sd_total, figures.sd_free, figures.sd_unknown}};
        for (int i = 0; i < 2; ++i) {
            Text(canvas, LoadString(122 + i), 479, line.bottom + 24 - (i ? 0 : 0), 1, kDark, &line);
            const auto [total, free, unknown] = storage[i];
            // The figures are unsigned, so free above total would wrap: 100 - 120 gives
            // 4294967276. Such a pair counts as 0 used.
            const std::uint32_t used = total > free ? total - free : 0;
            const int bar_left = line.right + 15;
            uitoolkit::CDaviraProgressItem bar;
            bar.image = bar_;
            bar.rect = {bar_left, line.top + 4, bar_left + kStorageBarWidth, line.top + 4 + bar_.height()};
            // With unknown figures the bar gets 0 of 0 and the text beside it is string 444 in
            // place of used/total.
            bar.total = unknown ? 0 : total;
            bar.done = unknown ? 0 : used;
            uitoolkit::DrawProgressItem(canvas, bar);
            Text(canvas, unknown ? std::string(LoadString(kStringUnknownFigure)) : common::FormatSizeKB(used) + "/" + common::FormatSizeKB(total),
                 bar.rect.right + 15, line.top, 1, kGrey);
        }
        for (const auto& button : fileButtons_) uitoolkit::DrawImageItem(canvas, button);
    }
}

}  // namespace shell
