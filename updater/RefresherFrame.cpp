/*
 * Gives the updater's dialogs their shared frameless window: fixed size, rounded corners, a
 * stretched title band, a close button and picture buttons. OnInitDialog loads the pictures and
 * the font, then derived classes add their buttons through PlaceButton. Both put items into
 * imageItems, the list that OnDraw paints and ButtonLabelled searches. WindowProc turns command 1
 * or 2 into the dialog's result.
 */
#include "updater/RefresherFrame.h"

#include <QFontDatabase>

#include "uitoolkit/PopupWindows.h"
#include "uitoolkit/SkinImages.h"

namespace updater {
namespace {

enum Picture { kBand = 148, kCloseButton = 155 };
constexpr int kBandHeight = 31;
constexpr gui::COLORREF kTitleColour = gui::RGB(223, 223, 223);

// "微软雅黑" when installed, else Arial; 20 pixels, weight 500.
QFont RefresherFont() {
    // The font database may list the family under its Chinese or its English name, so either one
    // counts as installed.
    const bool yahei = QFontDatabase::families().contains("微软雅黑") || QFontDatabase::families().contains("Microsoft YaHei");
    return gui::MakeFont(yahei ? "微软雅黑" : "Arial", 20, 500);
}

}  // namespace

CRefresherFrame::CRefresherFrame(std::string title) : title_(std::move(title)) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

void CRefresherFrame::OnInitDialog() {
    CDaviraBaseDialog::OnInitDialog();
    // Must be set before a derived class calls PlaceButton, which hands font_ to the item's
    // layout.
    font_ = RefresherFont();
    setFixedSize(kWidth, kHeight);
    setMask(uitoolkit::RoundedRegion(kWidth, kHeight, 5));
    setWindowTitle(QString::fromStdString(title_));
    QImage band;
    uitoolkit::LoadPngResource(band, kBand, true);
    band_ = uitoolkit::StretchThreePart(band, kWidth);
    uitoolkit::LoadPngResource(closeButton_.image, kCloseButton, true);
    closeButton_.owner = this;
    uitoolkit::PlaceImageItem(closeButton_, 0, kWidth, std::nullopt, 2);
    // The list keeps a bare pointer, so an item has to live as long as the window uses it.
    imageItems.push_back(&closeButton_);
    uitoolkit::CentreOnOwner(this, nullptr);
}

// An empty label stands for the close button, which carries no text; a label no button has gives
// null.
const uitoolkit::CDaviraImageItem* CRefresherFrame::ButtonLabelled(const std::string& label) const {
    if (label.empty()) return &closeButton_;
    for (const auto* item : imageItems)
        if (item != &closeButton_ && item->text == label) return item;
    return nullptr;
}

void CRefresherFrame::PlaceButton(uitoolkit::CDaviraImageItem& button, int picture, std::string label, int command, int right) {
    uitoolkit::LoadPngResource(button.image, picture, true);
    button.owner = this;
    button.text = std::move(label);
    button.textColour = picture == kPrimaryButton ? gui::RGB(255, 255, 255) : gui::RGB(51, 51, 51);
    uitoolkit::PlaceImageItem(button, kButtonTop, right, font_, command);
    imageItems.push_back(&button);
}

void CRefresherFrame::OnDraw(gui::Canvas& canvas) {
    uitoolkit::DrawMessageFrame(canvas, kWidth, kHeight, band_, "");
    canvas.SetFont(font_);
    canvas.SetTextColor(kTitleColour);
    // The title ends at x = 340, leaving 40 pixels on the right for the close button.
    gui::RECT title{8, 5, kWidth - 40, kBandHeight};
    canvas.DrawText(title_, title, gui::DT_SINGLELINE | gui::DT_END_ELLIPSIS);
    for (const auto* item : imageItems) uitoolkit::DrawImageItem(canvas, *item);
}

gui::LRESULT CRefresherFrame::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    const int x = platform::XFromLParam(lparam), y = platform::YFromLParam(lparam);
    switch (message) {
        case platform::WM_MOUSEMOVE: TrackImageItems(uitoolkit::kHover, x, y); return 0;
        case platform::WM_LBUTTONDOWN:
            // A press that hits no item drags the window, provided it is in the band, whose last
            // row is 30.
            if (!TrackImageItems(uitoolkit::kPressed, x, y) && y <= kBandHeight - 1) StartCaptionDrag();
            return 0;
        case platform::WM_COMMAND:
            if (wparam == 1 || wparam == 2) EndDialog(static_cast<int>(wparam));
            return 0;
        default: return CDaviraBaseDialog::WindowProc(message, wparam, lparam);
    }
}

}  // namespace updater
