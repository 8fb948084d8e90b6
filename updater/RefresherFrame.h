#pragma once

#include <string>

#include "uitoolkit/BandedDialog.h"

namespace updater {

// The look both of Refresher's windows share: 380 x 223 in the banded look, with the light body
// and its button band; buttons 82 x 29 with their tops at 186.
class CRefresherFrame : public uitoolkit::CBandedDialog {
public:
    static constexpr int kWidth = 380, kHeight = 223;
    static constexpr int kButtonTop = 186, kRightButtonRight = 360, kButtonGap = 10;
    enum Picture { kPrimaryButton = 156, kSecondaryButton = 157 };

    explicit CRefresherFrame(std::string title) : CBandedDialog(std::move(title), kWidth, kHeight) {}

protected:
    // A button with its right edge at `right`: white text on the primary picture, dark on the other.
    void PlaceButton(uitoolkit::CDaviraImageItem& button, int picture, std::string label, int command, int right) {
        CBandedDialog::PlaceButton(button, picture, std::move(label), picture == kPrimaryButton ? gui::RGB(255, 255, 255) : gui::RGB(51, 51, 51),
                                   command, kButtonTop, right);
    }
};

}  // namespace updater
