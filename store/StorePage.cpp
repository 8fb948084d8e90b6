/*
 * Shows a store page as a navigation page covered by one HTML control, whose address is joined
 * from two settings when the page is built.
 */
#include "store/StorePage.h"

#include "common/AppValues.h"
#include "platform/ProfileFile.h"
#include "usage/Statistics.h"

namespace store {
namespace {

std::string StoreAddress(std::int32_t page_kind) {
    const auto read = [](const char* key) {
        // A missing key gives the empty default, so the address is then just the other part.
        return platform::GetPrivateProfileString("URL", key, "", common::kProfileBufferChars, common::App().CfgPath);
    };
    return read("Server") + read(page_kind == 0 ? "game_center" : "app_center");
}

}  // namespace

CStorePage::CStorePage(std::int32_t page_kind, gui::Window* main_window)
    : CNaviDialog(main_window), html_(new CHtmlCtrl(page_kind, main_window, StoreAddress(page_kind), this)) {
    html_->Open();
    usage::SendStatEvent(page_kind == 0 ? "ViewGameCenter" : "ViewAppStore");
}

void CStorePage::resizeEvent(QResizeEvent* event) {
    CNaviDialog::resizeEvent(event);
    // Placed by hand at each resize, so the control keeps covering the whole page.
    html_->setGeometry(rect());
}

}  // namespace store
