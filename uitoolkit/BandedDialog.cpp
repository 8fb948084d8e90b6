/*
 * Sets up, paints and runs a frameless window that draws its own title band and close button.
 * OnInitDialog prepares the font, the band and the close button, and a derived window adds its own
 * buttons through PlaceButton afterwards, since that call uses the font and the list made ready
 * here. Mouse messages go to the item tracking of the base class, which answers a click with
 * WM_COMMAND, and WindowProc ends the dialog on commands 1 and 2.
 */
#include "uitoolkit/BandedDialog.h"

#include "uitoolkit/PopupWindows.h"
#include "uitoolkit/SkinImages.h"

namespace uitoolkit {
namespace {

enum Picture { kBand = 148, kCloseButton = 155 };
constexpr int kCornerRadius = 5;
constexpr gui::COLORREF kTitleColour = gui::RGB(223, 223, 223);

}  // namespace

CBandedDialog::CBandedDialog(std::string title, int width, int height) : title_(std::move(title)), width_(width), height_(height) {
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
}

void CBandedDialog::OnInitDialog() {
    // Must come first: it empties the item lists, and would drop the close button if it ran after
    // the button was listed.
    CDaviraBaseDialog::OnInitDialog();
    font_ = gui::MakeFontOfLineHeight(gui::PreferredFace(), 20, 500);
    setFixedSize(width_, height_);
    setMask(RoundedRegion(width_, height_, kCornerRadius));
    setWindowTitle(QString::fromStdString(title_));
    QImage band;
    LoadPngResource(band, kBand, true);
    band_ = StretchThreePart(band, width_);
    LoadPngResource(closeButton_.image, kCloseButton, true);
    closeButton_.owner = this;
    PlaceImageItem(closeButton_, 0, width_, std::nullopt, 2);
    imageItems.push_back(&closeButton_);
    CentreOnOwner(this, nullptr);
}

const CDaviraImageItem* CBandedDialog::ButtonLabelled(const std::string& label) const {
    // The close button has no label of its own, so the empty label stands for it and the search
    // below leaves it out.
    if (label.empty()) return &closeButton_;
    for (const auto* item : imageItems)
        if (item != &closeButton_ && item->text == label) return item;
    return nullptr;
}

void CBandedDialog::PlaceButton(CDaviraImageItem& button, int picture, std::string label, gui::COLORREF colour, int command, int top,
                                int right) {
    LoadPngResource(button.image, picture, true);
    button.owner = this;
    button.text = std::move(label);
    button.textColour = colour;
    PlaceImageItem(button, top, right, font_, command);
    imageItems.push_back(&button);
}

void CBandedDialog::DrawBody(gui::Canvas& canvas) { DrawMessageFrame(canvas, width_, height_, QImage(), ""); }

void CBandedDialog::OnDraw(gui::Canvas& canvas) {
    // Painted from back to front: the band covers the top of the body, and the title and buttons
    // lie on the band.
    DrawBody(canvas);
    canvas.AlphaBlend({0, 0, band_.width(), band_.height()}, band_, {0, 0, band_.width(), band_.height()});
    canvas.SetFont(font_);
    canvas.SetTextColor(kTitleColour);
    // The title ends 40 pixels before the right edge, and a longer one is cut with an ellipsis.
    gui::RECT title{8, 5, width_ - 40, kBandHeight};
    canvas.DrawText(title_, title, gui::DT_SINGLELINE | gui::DT_END_ELLIPSIS);
    for (const auto* item : imageItems) DrawImageItem(canvas, *item);
}

gui::LRESULT CBandedDialog::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    const int x = platform::XFromLParam(lparam), y = platform::YFromLParam(lparam);
    switch (message) {
        case platform::WM_MOUSEMOVE: TrackImageItems(kHover, x, y); return 0;
        case platform::WM_LBUTTONDOWN:
            // A press that changes a button's state returns true and starts no drag. Otherwise the
            // rows up to 30 drag the window, the band being 31 high.
            if (!TrackImageItems(kPressed, x, y) && y <= kBandHeight - 1) StartCaptionDrag();
            return 0;
        case platform::WM_COMMAND:
            if (wparam == 1 || wparam == 2) EndDialog(static_cast<int>(wparam));
            // Other commands stop here, so a derived window has to handle its own before calling
            // this method.
            return 0;
        default: return CDaviraBaseDialog::WindowProc(message, wparam, lparam);
    }
}

}  // namespace uitoolkit
