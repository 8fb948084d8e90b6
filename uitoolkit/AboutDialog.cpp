/*
 * Lays out the about box from the top down, paints it and answers its links. OnInitDialog measures
 * each text and picture and derives the next position from the one above, except for the OK
 * button, which has a fixed place. Items that react to the mouse are also entered in the base
 * window's lists, whose tracking sends their command numbers back to WindowProc. DrawContent
 * paints from the same members, so an item must be placed before the first paint.
 */
#include "uitoolkit/AboutDialog.h"

#include "common/AppValues.h"
#include "common/StringTable.h"
#include "platform/gui/Desktop.h"
#include "uitoolkit/SkinImages.h"

namespace uitoolkit {

using common::LoadString;
namespace {

enum Picture { kOkPicture = 126, kLogoPicture = 151 };
constexpr int kProductTop = 39, kMakersGap = 10, kLogoGap = 15, kButtonRight = 471, kOkTop = 257;
constexpr gui::COLORREF kLinkColour = gui::RGB(65, 113, 13), kTextColour = gui::RGB(102, 102, 102);
// These string numbers continue kDeviceMaker (420) and kSoftwareMaker (421) from the class.
constexpr int kAnd = 422;
constexpr int kSentenceEnd = 423;

// A title's "&" marks a menu mnemonic, which a box title has no use for.
std::string WithoutMnemonic(std::string title) {
    if (const auto at = title.find('&'); at != std::string::npos) title.erase(at, 1);
    return title;
}

// Moves a measured item right so that it is centred in the box.
void CentreInBox(CDaviraTextItem& item) {
    // Subtracting the present left edge makes the result independent of where the item was
    // measured: in a box 500 wide, an item 100 wide moves by 200 from left 0 and by 170 from left
    // 30.
    const int shift = (CPopupBoxDialog::kWidth - item.rect.Width()) / 2 - item.rect.left;
    item.rect.left += shift;
    item.rect.right += shift;
}

}  // namespace

CAboutDialogEx::CAboutDialogEx(QWidget* owner) : CPopupBoxDialog(owner) {}

void CAboutDialogEx::OnInitDialog() {
    // CDaviraBaseDialog's set-up empties the item lists, so the base call must come before the
    // push_back calls below.
    CPopupBoxDialog::OnInitDialog();
    title_ = WithoutMnemonic(title_);

    product_.text = common::App().ProductCaption;
    product_.textColour = gui::RGB(0, 0, 0);
    PlaceTextItem(product_, kProductTop, this, 0, SharedLargeFont(), -1);
    CentreInBox(product_);

    const char* parts[] = {LoadString(kDeviceMaker), LoadString(kAnd), LoadString(kSoftwareMaker), LoadString(kSentenceEnd)};
    // This item is never drawn: measuring the whole sentence in one piece gives the left edge from
    // which its four parts, each with its own colour, run on as one centred line.
    CDaviraTextItem sentence;
    sentence.text = std::string(parts[0]) + parts[1] + parts[2] + parts[3];
    const int makersTop = product_.rect.bottom + kMakersGap;
    PlaceTextItem(sentence, makersTop, this, 0, std::nullopt, -1);
    CentreInBox(sentence);
    int left = sentence.rect.left;
    for (int index = 0; index < 4; ++index) {
        CDaviraTextItem& part = makers_[index];
        part.text = parts[index];
        part.textColour = index % 2 == 0 ? kLinkColour : kTextColour;
        // Parts 0 and 2 are the names and carry commands; the joining words get -1 and stay out of
        // textItems, so the mouse does not reach them.
        const int command = index == 0 ? kDeviceMakerCommand : index == 2 ? kSoftwareMakerCommand : -1;
        PlaceTextItem(part, makersTop, this, left, std::nullopt, command);
        left = part.rect.right;
    }
    textItems.push_back(&makers_[0]);
    textItems.push_back(&makers_[2]);

    LoadPngResource(logo_.image, kLogoPicture, true);
    logo_.owner = this;
    // PlaceImageItem wants the right edge: a logo 100 wide in a box 500 wide gets 300 and so
    // starts at 200. Command -1 makes it use the whole picture, not a quarter of it.
    PlaceImageItem(logo_, sentence.rect.bottom + kLogoGap, (kWidth + logo_.image.width()) / 2, std::nullopt, -1);

    LoadPngResource(okButton_.image, kOkPicture, true);
    okButton_.owner = this;
    okButton_.text = LoadString(305);
    okButton_.textColour = gui::RGB(255, 255, 255);
    PlaceImageItem(okButton_, kOkTop, kButtonRight, std::nullopt, IDOK);
    imageItems.push_back(&okButton_);
}

gui::LRESULT CAboutDialogEx::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    if (message == platform::WM_COMMAND && wparam == kSoftwareMakerCommand) {
        gui::OpenWithDesktop(kSoftwareMakerSite);
        return 0;
    }
    // Neither link command reaches the base class; the others, IDOK among them, do.
    if (message == platform::WM_COMMAND && wparam == kDeviceMakerCommand) return 0;
    return CPopupBoxDialog::WindowProc(message, wparam, lparam);
}

void CAboutDialogEx::DrawContent(gui::Canvas& canvas) {
    for (const auto& part : makers_) DrawTextItem(canvas, part);
    DrawTextItem(canvas, product_);
    DrawImageItem(canvas, logo_);
    DrawImageItem(canvas, okButton_);
}

}  // namespace uitoolkit
