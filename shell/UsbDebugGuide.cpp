#include "shell/UsbDebugGuide.h"

#include <QPainterPath>

#include "common/StringTable.h"
#include "uitoolkit/PopupWindows.h"
#include "uitoolkit/SkinImages.h"

namespace shell {
namespace {

constexpr int kCmdClose = 2001, kCmdFirstTab = 2002;
constexpr int kTabTop = 80, kTabWidth = 150, kTabHeight = 32, kTabLeft = 30;
constexpr gui::COLORREF kGreen = gui::RGB(136, 171, 75);

}  // namespace

CUSBDebugTipsWnd::CUSBDebugTipsWnd(QWidget* owner) : owner_(owner) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    SetModalOwner(owner);
}

void CUSBDebugTipsWnd::OnInitDialog() {
    CDaviraBaseDialog::OnInitDialog();
    setFixedSize(kWidth, kHeight);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(0, 0, kWidth, kHeight), 5, 5);
    // A frameless window has square corners of its own; the mask cuts them to the rounded outline.
    setMask(QRegion(shape.toFillPolygon().toPolygon()));
    QImage bar;
    uitoolkit::LoadPngResource(bar, 148, true);
    title_bar_ = uitoolkit::StretchThreePart(bar, kWidth);
    uitoolkit::LoadPngResource(guides_[0], 137, true);
    uitoolkit::LoadPngResource(guides_[1], 138, true);
    uitoolkit::LoadPngResource(closeButton_.image, 108, true);
    closeButton_.owner = this;
    uitoolkit::PlaceImageItem(closeButton_, 0, kWidth, std::nullopt, kCmdClose);
    // The lists hold addresses of members, so the items must stay where they are while the dialog
    // lives.
    imageItems.push_back(&closeButton_);
    const char* names[2] = {"Android4.0-4.1", "Android4.2-4.4"};
    for (int i = 0; i < 2; ++i) {
        tabs_[i].owner = this;
        tabs_[i].text = names[i];
        // WindowProc subtracts kCmdFirstTab again to get the index into guides_, so the ids must
        // stay consecutive.
        tabs_[i].commandId = kCmdFirstTab + i;
        // Tab 0 spans x 30 to 180 and tab 1 spans 190 to 340, ten pixels apart.
        tabs_[i].rect = {kTabLeft + i * (kTabWidth + 10), kTabTop, kTabLeft + i * (kTabWidth + 10) + kTabWidth, kTabTop + kTabHeight};
        textItems.push_back(&tabs_[i]);
    }
    uitoolkit::CentreOnOwner(this, owner_);
}

gui::LRESULT CUSBDebugTipsWnd::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    const int x = platform::XFromLParam(lparam), y = platform::YFromLParam(lparam);
    switch (message) {
        case platform::WM_MOUSEMOVE:
            TrackImageItems(uitoolkit::kHover, x, y);
            return 0;
        case platform::WM_LBUTTONDOWN:
            // The image items are asked first, so a press on the close button does not also start
            // dragging the window.
            if (!TrackImageItems(uitoolkit::kPressed, x, y) && y <= 30) StartCaptionDrag();
            TrackTextItems(uitoolkit::kPressed, x, y);
            return 0;
        case platform::WM_COMMAND:
            if (wparam == kCmdClose) EndDialog(uitoolkit::IDCANCEL);
            if (wparam == kCmdFirstTab || wparam == kCmdFirstTab + 1) {
                selected_ = static_cast<int>(wparam) - kCmdFirstTab;
                Invalidate();
            }
            return 0;
        default: return CDaviraBaseDialog::WindowProc(message, wparam, lparam);
    }
}

void CUSBDebugTipsWnd::OnDraw(gui::Canvas& canvas) {
    canvas.FillRect({0, 0, kWidth, kHeight}, 0x4C4C4C);
    canvas.FillRect({1, 31, kWidth - 1, kHeight - 1}, gui::RGB(234, 234, 234));
    canvas.AlphaBlend({0, 0, title_bar_.width(), title_bar_.height()}, title_bar_, {0, 0, title_bar_.width(), title_bar_.height()});
    uitoolkit::DrawPopupTitle(canvas, common::LoadString(202));
    uitoolkit::DrawImageItem(canvas, closeButton_);
    canvas.SetFont(uitoolkit::SharedTextFont());
    canvas.SetTextColor(gui::RGB(51, 51, 51));
    gui::RECT prompt{kTabLeft, 45, kWidth - 30, 72};
    canvas.DrawText(common::LoadString(203), prompt, gui::DT_LEFT | gui::DT_VCENTER | gui::DT_SINGLELINE);
    for (int i = 0; i < 2; ++i) {
        const bool selected = i == selected_;
        canvas.RoundRect(tabs_[i].rect, 3, selected ? kGreen : 0xCFCFCF, selected ? kGreen : 0xC7C7C7);
        canvas.SetTextColor(selected ? gui::RGB(255, 255, 255) : 0x555555);
        gui::RECT text = tabs_[i].rect;
        canvas.DrawText(tabs_[i].text, text, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE);
    }
    const int line = kTabTop + kTabHeight + 23;
    canvas.Line(30, line, 911, line, gui::RGB(201, 201, 201));
    const QImage& guide = guides_[selected_];
    if (!guide.isNull())
        canvas.AlphaBlend({(kWidth - guide.width()) / 2, line + 12, (kWidth - guide.width()) / 2 + guide.width(), line + 12 + guide.height()},
                          guide, {0, 0, guide.width(), guide.height()});
}

}  // namespace shell
