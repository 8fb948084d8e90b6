#pragma once

#include <QFont>
#include <QImage>

#include <string>

#include "uitoolkit/DaviraBaseDialog.h"

namespace uitoolkit {

// The look of the small stand-alone windows (the updater's and the notifier's): frameless with
// rounded corners, the dark top band (picture 148 stretched to the width) with the title at
// (8, 5) and a close button (picture 155, command 2) in its top right corner; dragged by the
// band; Esc and Enter do nothing (as in every skinned window). Commands 1 and 2 end the
// window with their number. Its font: the preferred face, a 20-pixel line, weight 500.
class CBandedDialog : public CDaviraBaseDialog {
public:
    static constexpr int kBandHeight = 31;

    CBandedDialog(std::string title, int width, int height);
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;
    const std::string& Title() const { return title_; }
    // The button showing `label`; the close button for an empty label.
    const CDaviraImageItem* ButtonLabelled(const std::string& label) const;

protected:
    void OnInitDialog() override;
    // The band, the body (DrawBody), the title and the picture buttons.
    void OnDraw(gui::Canvas& canvas) override;
    // The body under the band; by default the message look with its button band.
    virtual void DrawBody(gui::Canvas& canvas);
    // A picture button with its right edge at `right`, listed with the picture buttons.
    void PlaceButton(CDaviraImageItem& button, int picture, std::string label, gui::COLORREF colour, int command, int top, int right);

    QFont font_;

private:
    std::string title_;
    int width_, height_;
    QImage band_;
    CDaviraImageItem closeButton_;
};

}  // namespace uitoolkit
