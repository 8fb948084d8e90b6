#pragma once

#include <string>

#include "uitoolkit/PopupWindows.h"

namespace uitoolkit {

// The about box: the product and its version, the line naming the device maker and the
// software maker (both names links: the first does nothing, the second opens the software
// maker's site on the press), the logo and OK.
class CAboutDialogEx : public CPopupBoxDialog {
public:
    enum Command { kDeviceMakerCommand = 1001, kSoftwareMakerCommand = 1002 };
    static constexpr int kDeviceMaker = 420;
    static constexpr int kSoftwareMaker = 421;
    static constexpr const char* kSoftwareMakerSite = "https://davira.example/";

    explicit CAboutDialogEx(QWidget* owner);
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;

    const CDaviraTextItem& ProductLine() const { return product_; }
    // The device maker's name, "与", the software maker's name, the rest of the sentence.
    const CDaviraTextItem& MakersPart(int index) const { return makers_[index]; }
    const CDaviraImageItem& Logo() const { return logo_; }
    const CDaviraImageItem& OkButton() const { return okButton_; }

protected:
    void OnInitDialog() override;
    void DrawContent(gui::Canvas& canvas) override;

private:
    CDaviraTextItem product_;
    CDaviraTextItem makers_[4];
    CDaviraImageItem logo_, okButton_;
};

}  // namespace uitoolkit
