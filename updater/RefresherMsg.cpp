/*
 * Shows one message whose kind picks text, layout and buttons. The offer of a newer version shows
 * the caller's text with two buttons; the other kinds show a fixed text with one.
 */
#include "updater/RefresherMsg.h"
#include "common/StringTable.h"

namespace updater {
namespace {

const std::string kCurrent = common::LoadString(CRefresherMsg::kCurrentText);
const std::string kNotChecked = common::LoadString(CRefresherMsg::kCouldNotCheckText);
const std::string kRefused = common::LoadString(CRefresherMsg::kInstallerRefusedText);

}  // namespace

CRefresherMsg::CRefresherMsg(int kind, std::string message, std::string title)
    : CRefresherFrame(std::move(title)), kind_(kind), message_(std::move(message)) {}

// Returns a reference, to the member or to a text above, so the caller must not keep it beyond
// this window. An unknown kind shows the current-version text.
const std::string& CRefresherMsg::ShownText() const {
    if (kind_ == kNewerVersion) return message_;
    return kind_ == kCouldNotCheck ? kNotChecked : kind_ == kInstallerRefused ? kRefused : kCurrent;
}

void CRefresherMsg::OnInitDialog() {
    CRefresherFrame::OnInitDialog();
    if (kind_ == kNewerVersion) {
        PlaceButton(right_, kSecondaryButton, common::LoadString(426), 2, kRightButtonRight);
        // Needs right_ placed first: with buttons 82 wide, right_ begins at 278 and this one ends
        // at 268.
        PlaceButton(left_, kPrimaryButton, common::LoadString(427), 1, right_.rect.left - kButtonGap);
    } else {
        PlaceButton(right_, kPrimaryButton, common::LoadString(305), 2, kRightButtonRight);
    }
}

void CRefresherMsg::OnDraw(gui::Canvas& canvas) {
    CRefresherFrame::OnDraw(canvas);
    canvas.SetFont(font_);
    canvas.SetTextColor(gui::RGB(51, 51, 51));
    if (kind_ == kNewerVersion) {
        gui::RECT text{20, 71, 360, 183};
        canvas.DrawText(message_, text, gui::DT_WORDBREAK);
    } else {
        gui::RECT text{20, 31, 360, 183};
        // DT_VCENTER works only together with DT_SINGLELINE, so the fixed texts must fit on one
        // line.
        canvas.DrawText(ShownText(), text, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE);
    }
}

}  // namespace updater
