#pragma once

#include "uitoolkit/DaviraBaseDialog.h"

namespace pagebase {

// The base of the main window's pages: a child in the page area with a light background;
// mouse moves tell the main window (1126) first, then track the page's items.
class CNaviDialog : public uitoolkit::CDaviraBaseDialog {
public:
    explicit CNaviDialog(gui::Window* main_window);
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;
    // Work that closing the program would break (downloads, installs, queued uninstalls).
    virtual bool HasPendingWork() const { return false; }
    // The tablet is gone (1133): work on it ends.
    virtual void DeviceLost() {}
    // The page's navigation entry was chosen (also when the page is already shown).
    virtual void EntryChosen() {}

protected:
    void OnDraw(gui::Canvas& canvas) override;

    gui::Window* main_window_;
};

}  // namespace pagebase
