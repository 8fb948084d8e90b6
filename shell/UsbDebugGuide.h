#pragma once

#include "uitoolkit/DaviraBaseDialog.h"

namespace shell {

// The USB debugging guide: how to switch USB debugging on, for two Android versions.
class CUSBDebugTipsWnd : public uitoolkit::CDaviraBaseDialog {
public:
    static constexpr int kWidth = 941;
    static constexpr int kHeight = 522;

    explicit CUSBDebugTipsWnd(QWidget* owner);
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;
    int SelectedTab() const { return selected_; }

protected:
    void OnInitDialog() override;
    void OnDraw(gui::Canvas& canvas) override;

private:
    QWidget* owner_;
    int selected_ = 0;
    QImage title_bar_;
    QImage guides_[2];
    uitoolkit::CDaviraImageItem closeButton_;
    uitoolkit::CDaviraTextItem tabs_[2];
};

}  // namespace shell
