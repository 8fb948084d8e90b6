/*
 * Draws and runs the frameless pop-ups: two dialog bases, a message box built on the first of
 * them, and a timed toast. The OnInitDialog chain loads the pictures, registers the clickable
 * items and fixes size, mask and position; after that WindowProc feeds the mouse to those items
 * and turns IDOK and IDCANCEL commands into EndDialog. A subclass calls the base OnInitDialog
 * first and handles its own commands before passing messages down, because the bases swallow
 * commands they don't know. The open message box and the shown toast sit in function-local
 * statics, which lets a new one replace the old.
 */
#include "uitoolkit/PopupWindows.h"

#include <QFontMetrics>
#include <QGuiApplication>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>

#include <cmath>

#include "common/StringTable.h"
#include "uitoolkit/SkinImages.h"

namespace uitoolkit {

using common::LoadString;
namespace {

constexpr int kDragStripHeight = 30;
constexpr gui::COLORREF kTitleColour = gui::RGB(223, 223, 223);

enum SkinPicture { kCloseButton = 108, kBoxBackground = 125, kOkButton = 126, kCancelButton = 127, kCheckStrip = 136, kToast = 144, kTitleBar = 148 };
constexpr int kOptionBox = 16, kOptionGap = 8, kOptionHeight = 24;

void LoadInto(CDaviraImageItem& item, int picture, gui::Window* owner) {
    LoadPngResource(item.image, picture, true);
    item.owner = owner;
}

// Both pop-up bases: press on an image item, else drag by the top strip.
void PressOrDrag(CDaviraBaseDialog& window, int x, int y) {
    // Items are tried first, so a press on the close button, which lies inside the strip, doesn't
    // start a drag.
    if (!window.TrackImageItems(kPressed, x, y) && y <= kDragStripHeight) window.StartCaptionDrag();
}

// Returns a reference so that callers can both read and replace the pointer. It does not own the
// window: OnInitDialog sets it and the destructor clears it.
CMessageWindow*& OpenMessageWindow() {
    static CMessageWindow* open = nullptr;
    return open;
}

}  // namespace

void DrawPopupTitle(gui::Canvas& canvas, const std::string& title) {
    canvas.SetFont(SharedTextFont());
    canvas.SetTextColor(kTitleColour);
    RECT box{11, 8, 115, 31};
    // DT_CALCRECT overwrites the rectangle it is given, so a copy is measured and only its right
    // edge is taken over. A title measured to x = 160 widens the box to 11..160, while top and
    // bottom stay at 8 and 31 for the vertical centring.
    RECT measured = box;
    canvas.DrawText(title, measured, gui::DT_CALCRECT | gui::DT_SINGLELINE);
    box.right = std::max(box.right, measured.right);
    canvas.DrawText(title, box, gui::DT_VCENTER | gui::DT_SINGLELINE);
}

QRegion RoundedRegion(int width, int height, int radius) {
    QPainterPath path;
    path.addRoundedRect(QRectF(0, 0, width, height), radius, radius);
    return QRegion(path.toFillPolygon().toPolygon());
}

// Painted from back to front: the dark fill covers the whole window, and the lighter fills leave
// its edge showing as the border. In a window 200 high the body starts at y = 31, the button band
// at 157, and the closing line lies at 198.
void DrawMessageFrame(gui::Canvas& canvas, int w, int h, const QImage& title_bar, const std::string& title) {
    canvas.FillRect({0, 0, w, h}, gui::RGB(56, 56, 56));
    canvas.FillRect({1, 31, w - 2, h - 3}, gui::RGB(234, 234, 234));
    canvas.Line(1, h - 2, w - 2, h - 2, gui::RGB(218, 227, 220));
    canvas.FillRect({1, h - 43, w - 2, h - 3}, gui::RGB(218, 227, 220));
    canvas.AlphaBlend({0, 0, title_bar.width(), title_bar.height()}, title_bar, {0, 0, title_bar.width(), title_bar.height()});
    DrawPopupTitle(canvas, title);
}

QImage PopupTitleBar(int width) {
    QImage bar;
    LoadPngResource(bar, kTitleBar, true);
    return StretchThreePart(bar, width);
}

// Uses the window's present width and height, so it must be called after the size is fixed. The
// owner may be a child widget: its top-level window is what counts.
void CentreOnOwner(QWidget* window, QWidget* owner) {
    const QRect area = owner ? owner->window()->geometry()
                             : (QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->geometry() : QRect());
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

// --- CPopupWindow ---

CPopupWindow::CPopupWindow(QWidget* owner) : owner_(owner) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    SetModalOwner(owner);
}

// Neither sizes the window nor places the close button, as the width isn't known here; the
// subclass does both once it has computed its size.
void CPopupWindow::OnInitDialog() {
    CDaviraBaseDialog::OnInitDialog();
    LoadInto(closeButton, kCloseButton, this);
    messageItem.owner = this;
    imageItems.push_back(&closeButton);
}

gui::LRESULT CPopupWindow::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    const int x = platform::XFromLParam(lparam), y = platform::YFromLParam(lparam);
    switch (message) {
        case platform::WM_MOUSEMOVE: TrackImageItems(kHover, x, y); return 0;
        case platform::WM_LBUTTONDOWN: PressOrDrag(*this, x, y); return 0;
        case platform::WM_COMMAND:
            if (wparam == IDOK || wparam == IDCANCEL) EndDialog(static_cast<int>(wparam));
            // Commands other than these two end here without effect, so a subclass must act on its
            // own before calling this.
            return 0;
        default: return CDaviraBaseDialog::WindowProc(message, wparam, lparam);
    }
}

// --- CPopupBoxDialog ---

CPopupBoxDialog::CPopupBoxDialog(QWidget* owner) : owner_(owner) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    SetModalOwner(owner);
}

void CPopupBoxDialog::OnInitDialog() {
    CDaviraBaseDialog::OnInitDialog();
    LoadInto(closeButton, kCloseButton, this);
    QImage picture;
    LoadPngResource(picture, kBoxBackground, true);
    // The widened picture decides everything below: the mask comes from its pixels and the window
    // takes its size. Centring comes last because it needs that size.
    background_ = StretchThreePart(picture, kWidth);
    setMask(RegionFromBitmap(0, background_));
    PlaceImageItem(closeButton, 0, kWidth, std::nullopt, IDCANCEL);
    imageItems.push_back(&closeButton);
    setFixedSize(background_.size());
    CentreOnOwner(this, owner_);
}

gui::LRESULT CPopupBoxDialog::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    const int x = platform::XFromLParam(lparam), y = platform::YFromLParam(lparam);
    switch (message) {
        case platform::WM_MOUSEMOVE:
            TrackImageItems(kHover, x, y);
            TrackTextItems(kHover, x, y);
            return 0;
        case platform::WM_LBUTTONDOWN:
            PressOrDrag(*this, x, y);
            TrackTextItems(kPressed, x, y);
            return 0;
        case platform::WM_COMMAND:
            if (wparam == IDOK || wparam == IDCANCEL) EndDialog(static_cast<int>(wparam));
            return 0;
        default: return CDaviraBaseDialog::WindowProc(message, wparam, lparam);
    }
}

void CPopupBoxDialog::OnDraw(gui::Canvas& canvas) {
    canvas.AlphaBlend({0, 0, background_.width(), background_.height()}, background_,
                      {0, 0, background_.width(), background_.height()});
    DrawImageItem(canvas, closeButton);
    DrawContent(canvas);
    DrawPopupTitle(canvas, title_);
}

// --- CToastWnd ---

namespace {
// A QPointer becomes null by itself when its toast is destroyed, so Current() can't return a
// deleted one.
QPointer<CToastWnd>& ShownToast() {
    static QPointer<CToastWnd> shown;
    return shown;
}
}  // namespace

CToastWnd::CToastWnd(std::string text, QWidget* owner, int lifetime_ms)
    : text_(std::move(text)), owner_(owner), lifetime_ms_(lifetime_ms) {
    // A frameless tool window above its owner that no input reaches.
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

CToastWnd::~CToastWnd() { KillTimer(kTimerId); }

CToastWnd* CToastWnd::Show(std::string text, QWidget* owner, int lifetime_ms) {
    // Only Show records a toast, so the earlier one was made with new and may be deleted here. Its
    // destruction comes later, when the pointer already names the new toast, and so doesn't clear
    // it.
    if (CToastWnd* earlier = ShownToast()) earlier->deleteLater();  // one at a time
    auto* toast = new CToastWnd(std::move(text), owner, lifetime_ms);
    toast->self_owned_ = true;
    toast->Initialise();
    toast->show();
    ShownToast() = toast;
    // The toast deletes itself after its time or when the next one is shown; a caller must neither
    // delete it nor keep the plain pointer beyond that.
    return toast;
}

CToastWnd* CToastWnd::Current() { return ShownToast(); }

void CToastWnd::OnInitDialog() {
    LoadPngResource(picture_, kToast, true);
    setFixedSize(picture_.size());
    // Shaped by a mask, not by translucency: an X server without a compositor shows a
    // translucent window's clear parts black.
    setMask(RegionFromBitmap(0, picture_));
    CentreOnOwner(this, owner_);
    SetTimer(kTimerId, lifetime_ms_);
}

gui::LRESULT CToastWnd::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    if (message == platform::WM_TIMER && wparam == kTimerId) {
        // Stopping the timer first makes it fire once. The toast is deleted through deleteLater
        // because this code still runs inside it; one constructed directly is only hidden and
        // stays with its creator.
        KillTimer(kTimerId);
        hide();
        if (self_owned_) deleteLater();
        return 0;
    }
    return gui::Window::WindowProc(message, wparam, lparam);
}

void CToastWnd::OnPaint(gui::Canvas& canvas) {
    canvas.AlphaBlend({0, 0, picture_.width(), picture_.height()}, picture_, {0, 0, picture_.width(), picture_.height()});
    if (text_.empty()) return;
    canvas.SetFont(SharedLargeFont());
    canvas.SetTextColor(kTitleColour);
    RECT all{0, 0, width(), height()};
    canvas.DrawText(text_, all, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE);
}

// --- CMessageWindow ---

CMessageWindow::CMessageWindow(std::string title, QWidget* owner, std::string message, bool two_buttons)
    : CPopupWindow(owner), one_button_(!two_buttons) {
    title_ = std::move(title);
    messageItem.text = std::move(message);
}

CMessageWindow::~CMessageWindow() {
    // A newer box may have taken the slot already. If A is open and B opens, the slot names B, and
    // A's later destruction must leave it alone.
    if (OpenMessageWindow() == this) OpenMessageWindow() = nullptr;
}

CMessageWindow* CMessageWindow::Open() { return OpenMessageWindow(); }

void CMessageWindow::OnInitDialog() {
    CPopupWindow::OnInitDialog();
    // Posted, not sent: the other box ends from its own message handling, after this one has taken
    // the slot. Its caller gets IDOK, the same result as a click on OK.
    if (CMessageWindow* other = OpenMessageWindow(); other && other != this)
        gui::PostMessage(other, platform::WM_COMMAND, IDOK, 0);
    OpenMessageWindow() = this;

    messageItem.textColour = gui::RGB(51, 51, 51);
    messageItem.format = gui::DT_WORDBREAK | gui::DT_VCENTER;
    LoadInto(okButton, kOkButton, this);
    okButton.text = okText_.empty() ? LoadString(305) : okText_;
    okButton.textColour = gui::RGB(255, 255, 255);
    LoadInto(cancelButton, kCancelButton, this);
    cancelButton.text = cancelText_.empty() ? LoadString(306) : cancelText_;
    LoadInto(thirdButton, kCancelButton, this);
    thirdButton.text = thirdText_;
    thirdButton.visible = !thirdText_.empty();
    if (one_button_) {
        // A hidden button is also left out of imageItems, so the mouse tracking never meets it.
        cancelButton.visible = false;
    } else {
        imageItems.push_back(&cancelButton);
    }
    if (thirdButton.visible) imageItems.push_back(&thirdButton);
    imageItems.push_back(&okButton);
    if (!option_.text.empty()) {
        LoadPngResource(checkStrip_, kCheckStrip, true);
        option_.owner = this;
        option_.format = gui::DT_LEFT | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_END_ELLIPSIS;
        textItems.push_back(&option_);
    }
    // The layout reads the button pictures' heights, the third button's visibility and the
    // option's text, so it comes after all of them; centring then needs the size it sets.
    LayOutMessage();
    CentreOnOwner(this, owner_);
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
}

// Sizes the window from its text, then places everything else by that size. The text is measured
// on a one-pixel scratch image, since no paint is under way, and the method can run again whenever
// the text changes.
void CMessageWindow::LayOutMessage() {
    const QFontMetrics metrics(SharedTextFont());
    const double line = metrics.height();
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    gui::Canvas canvas(&scratch);
    canvas.SetFont(SharedTextFont());
    RECT wrapped{0, 0, kTextWidth, 0};
    canvas.DrawText(messageItem.text, wrapped, gui::DT_CALCRECT | gui::DT_WORDBREAK);

    int box_width = kTextWidth, box_height = kMinTextHeight;
    if (wrapped.Height() >= kMinTextHeight) {
        const double area = static_cast<double>(wrapped.Width()) * wrapped.Height();
        box_width = static_cast<int>(std::sqrt(area * kTextWidth / kMinTextHeight)) + 40;
        box_height = static_cast<int>(std::sqrt(area * kMinTextHeight / kTextWidth) + 1.5 * line);
        // Lines broken by the text itself do not fill the wider box: as high as they wrap there.
        RECT rewrapped{0, 0, box_width, 0};
        canvas.DrawText(messageItem.text, rewrapped, gui::DT_CALCRECT | gui::DT_WORDBREAK);
        box_height = std::max(box_height, static_cast<int>(rewrapped.Height() + 0.5 * line));
    }
    messageItem.format = wrapped.Height() < 1.5 * line ? gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE
                                                        : gui::DT_WORDBREAK | gui::DT_VCENTER;
    messageItem.rect = {30, 41, 30 + box_width, 41 + box_height};
    if (!option_.text.empty()) {
        // The last line of the message's box holds the option: its box, then its text.
        messageItem.rect.bottom -= kOptionHeight;
        option_.rect = {30, messageItem.rect.bottom, 30 + box_width, messageItem.rect.bottom + kOptionHeight};
        option_.commandId = kOptionCommand;
    }
    // Leaves 30 pixels on either side, 41 above the text and 50 below it for the button band; the
    // smallest window is thus 340 by 200.
    const int w = box_width + 60, h = box_height + 91;
    setFixedSize(w, h);
    setMask(RoundedRegion(w, h, kPopupCornerRadius));

    titleBar_ = PopupTitleBar(w);

    // Centres the buttons in a 40-pixel span of the band. They are placed from right to left, each
    // by the left edge of the one before, so the order of these calls matters.
    const int button_top = (h - 42) + (40 - okButton.image.height()) / 2;
    if (one_button_) {
        PlaceImageItem(okButton, button_top, w - 12, std::nullopt, IDOK);
    } else {
        PlaceImageItem(cancelButton, button_top, w - 12, std::nullopt, IDCANCEL);
        PlaceImageItem(okButton, button_top, cancelButton.rect.left - 10, std::nullopt, IDOK);
    }
    if (thirdButton.visible) PlaceImageItem(thirdButton, button_top, okButton.rect.left - 10, std::nullopt, kThirdChoice);
    PlaceImageItem(closeButton, 0, w, std::nullopt, IDCANCEL);
    update();
}

// Sizes the window anew but doesn't centre it again, so it grows or shrinks from its top left
// corner.
void CMessageWindow::SetMessageText(std::string text) {
    messageItem.text = std::move(text);
    LayOutMessage();
}

gui::LRESULT CMessageWindow::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    if (message == platform::WM_COMMAND && wparam == kThirdChoice && thirdButton.visible) {
        EndDialog(kThirdChoice);
        return 0;
    }
    if (message == platform::WM_COMMAND && wparam == kOptionCommand && !option_.text.empty()) {
        optionTicked_ = !optionTicked_;
        Invalidate();
        return 0;
    }
    // CPopupWindow tracks image items only, so the option line gets the press here; the message
    // still goes on to the base for the buttons and dragging.
    if (message == platform::WM_LBUTTONDOWN && !option_.text.empty()) TrackTextItems(kPressed, platform::XFromLParam(lparam), platform::YFromLParam(lparam));
    return CPopupWindow::WindowProc(message, wparam, lparam);
}

// OnInitDialog reads these words, hence the call before opening. An empty OK or Cancel falls back
// to its standard string, an empty third hides that button, and Cancel appears even if the box was
// made with one button.
void CMessageWindow::SetChoices(std::string ok, std::string cancel, std::string third) {
    okText_ = std::move(ok);
    cancelText_ = std::move(cancel);
    thirdText_ = std::move(third);
    one_button_ = false;
}

void CMessageWindow::EnableMessageButtons(bool enabled) {
    const std::int32_t state = enabled ? kNormal : kDisabled;
    // Changes only how the items stand: a WM_COMMAND with IDOK posted from elsewhere still ends
    // the window.
    SetItemState(state, okButton);
    if (!one_button_) SetItemState(state, cancelButton);
    if (thirdButton.visible) SetItemState(state, thirdButton);
    SetItemState(state, closeButton);
}

void CMessageWindow::OnDraw(gui::Canvas& canvas) {
    DrawMessageFrame(canvas, width(), height(), titleBar_, title_);
    DrawImageItem(canvas, closeButton);
    DrawTextItem(canvas, messageItem);
    DrawImageItem(canvas, okButton);
    DrawImageItem(canvas, cancelButton);
    DrawImageItem(canvas, thirdButton);
    if (!option_.text.empty() && !checkStrip_.isNull()) {
        // The strip has three frames, the first unticked and the second ticked. A strip 48 wide
        // gives frames of 16, so the ticked box is copied from x = 16..32; a wider frame is cut to
        // 16 pixels, not shrunk.
        const int frame = checkStrip_.width() / 3, size = std::min(frame, kOptionBox);
        const int top = option_.rect.top + (option_.rect.Height() - size) / 2;
        const int source_left = optionTicked_ ? frame : 0;
        canvas.AlphaBlend({option_.rect.left, top, option_.rect.left + size, top + size}, checkStrip_,
                          {source_left, 0, source_left + size, std::min(size, checkStrip_.height())});
        // Only a copy is moved right of the box; option_.rect keeps its full width, so the box
        // itself stays clickable.
        CDaviraTextItem words = option_;
        words.rect.left += size + kOptionGap;
        DrawTextItem(canvas, words);
    }
}

}  // namespace uitoolkit
