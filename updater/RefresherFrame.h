#pragma once

#include <QFont>
#include <QImage>

#include <string>

#include "uitoolkit/DaviraBaseDialog.h"

namespace updater {

// The look both of Refresher's windows share: 380 x 223 with rounded corners, the dark top
// band with the title and a close button (command 2), the light body with its button band;
// dragged by the band; Esc and Enter do nothing (as in every skinned window). Command 1 ends the window with 1, command 2
// with 2.
class CRefresherFrame : public uitoolkit::CDaviraBaseDialog {
public:
    static constexpr int kWidth = 380, kHeight = 223;
    static constexpr int kButtonTop = 186, kRightButtonRight = 360, kButtonGap = 10;
    enum Picture { kPrimaryButton = 156, kSecondaryButton = 157 };

    explicit CRefresherFrame(std::string title);
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;
    const std::string& Title() const { return title_; }
    // The button showing `label`; the close button for an empty label.
    const uitoolkit::CDaviraImageItem* ButtonLabelled(const std::string& label) const;

protected:
    void OnInitDialog() override;
    void OnDraw(gui::Canvas& canvas) override;
    // A 82 x 29 button with its right edge at `right`.
    void PlaceButton(uitoolkit::CDaviraImageItem& button, int picture, std::string label, int command, int right);

    QFont font_;

private:
    std::string title_;
    QImage band_;
    uitoolkit::CDaviraImageItem closeButton_;
};

}  // namespace updater
