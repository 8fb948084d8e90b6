#pragma once

#include <cstdint>

#include "pagebase/NaviDialog.h"
#include "store/HtmlCtrl.h"

namespace store {

// The game centre (kind 0) or the app market (kind 1): a navigation page that is the store
// page, its address "Server" followed by "game_center" or "app_center" of Davira.cfg.
class CStorePage : public pagebase::CNaviDialog {
public:
    CStorePage(std::int32_t page_kind, gui::Window* main_window);
    CHtmlCtrl& Html() { return *html_; }
    // The entry brings the store back from wherever its page went.
    void EntryChosen() override { html_->ReturnToStore(); }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CHtmlCtrl* html_;
};

}  // namespace store
