#include "notifier/RezoRiveroDlg.h"

#include <QGuiApplication>
#include <QIcon>
#include <QScreen>

#include "common/StringTable.h"
#include "platform/gui/BringForward.h"
#include "platform/gui/Desktop.h"
#include "uitoolkit/SkinImages.h"

namespace notifier {
namespace {

enum Picture { kStartButton = 158, kTabletPicture = 159, kProgramIcon = 300 };
constexpr int kTextLeft = 150, kFirstTextTop = 74, kSecondTextTop = 116, kTextGap = 9;
constexpr int kTexts[] = {439, 440, 441, 442};

}  // namespace

CRezoRiveroDlg::CRezoRiveroDlg(int close_after_ms) : CBandedDialog(common::LoadString(kTitle), kWidth, kHeight), closeAfterMs_(close_after_ms) {}

CRezoRiveroDlg::~CRezoRiveroDlg() {
    endpoint_.reset();  // no second notifier reaches a window going away
    StopWait();
}

void CRezoRiveroDlg::OnInitDialog() {
    CBandedDialog::OnInitDialog();
    QImage icon;
    if (uitoolkit::LoadPngResource(icon, kProgramIcon, true)) setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    gui::SetToolWindow(this);

    largeFont_ = gui::MakeFontOfLineHeight(gui::PreferredFace(), 30, 500);
    PlaceButton(startButton_, kStartButton, common::LoadString(443), gui::RGB(255, 255, 255), 1, 226, 397);
    uitoolkit::LoadPngResource(picture_.image, kTabletPicture, true);
    picture_.owner = this;
    uitoolkit::PlaceImageItem(picture_, 68, 28 + picture_.image.width(), std::nullopt, -1);
    int top = kFirstTextTop;
    for (int index = 0; index < 4; ++index) {
        uitoolkit::CDaviraTextItem& text = texts_[index];
        text.text = common::LoadString(kTexts[index]);
        text.format = gui::DT_LEFT | gui::DT_SINGLELINE;
        text.textColour = index == 0 ? gui::RGB(60, 170, 0) : gui::RGB(51, 51, 51);
        uitoolkit::PlaceTextItem(text, index == 1 ? kSecondTextTop : top, this, kTextLeft, index == 0 ? largeFont_ : font_, -1);
        top = text.rect.bottom + kTextGap;
    }

    // The bottom right corner of the work area (the primary screen's, without panels).
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.x() + area.width() - kWidth, area.y() + area.height() - kHeight);
    }
    gui::SetTopMost(this, true);
    endpoint_ = gui::OpenBringForwardEndpoint(this, kNotifierWindowClass);
    StartWait();
}

void CRezoRiveroDlg::StartWait() {
    SetTimer(kCloseTimer, closeAfterMs_);
    waitRunning_ = true;
}

void CRezoRiveroDlg::StopWait() {
    KillTimer(kCloseTimer);
    waitRunning_ = false;
}

gui::LRESULT CRezoRiveroDlg::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    switch (message) {
        case platform::WM_TIMER:
            if (wparam != kCloseTimer) break;
            StopWait();
            // Posted rather than handled here, so the timer message is finished before the window
            // begins to close.
            gui::PostMessage(this, platform::WM_COMMAND, 2, 0);
            return 0;
        case platform::WM_LBUTTONDOWN: StopWait(); break;
        case platform::WM_LBUTTONUP: StartWait(); break;
        default: break;
    }
    return CBandedDialog::WindowProc(message, wparam, lparam);
}

void CRezoRiveroDlg::DrawBody(gui::Canvas& canvas) {
    // The order makes the frame: the dark fill covers everything, and the two lighter ones leave
    // it visible at the sides and as a thin line above the bottom strip.
    canvas.FillRect({0, 0, kWidth, kHeight}, gui::RGB(56, 56, 56));
    canvas.FillRect({1, kBandHeight, kWidth - 2, kHeight - 3}, gui::RGB(243, 243, 243));
    canvas.FillRect({1, kHeight - 2, kWidth - 2, kHeight}, gui::RGB(218, 227, 220));
}

void CRezoRiveroDlg::OnDraw(gui::Canvas& canvas) {
    CBandedDialog::OnDraw(canvas);
    uitoolkit::DrawImageItem(canvas, picture_);
    for (const auto& text : texts_) uitoolkit::DrawTextItem(canvas, text);
}

}  // namespace notifier
