#include "pagebase/NaviDialog.h"

#include "pagebase/AppMessages.h"

namespace pagebase {

CNaviDialog::CNaviDialog(gui::Window* main_window) : uitoolkit::CDaviraBaseDialog(main_window), main_window_(main_window) {}

gui::LRESULT CNaviDialog::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    const int x = platform::XFromLParam(lparam), y = platform::YFromLParam(lparam);
    switch (message) {
        case platform::WM_MOUSEMOVE:
            if (rect().contains(x, y)) gui::SendMessage(main_window_, kMsgPageMouseMove, 0, 0);
            TrackPageMove(x, y);
            return 0;
        case platform::WM_LBUTTONDOWN: TrackPagePress(x, y); return 0;
        default: return uitoolkit::CDaviraBaseDialog::WindowProc(message, wparam, lparam);
    }
}

void CNaviDialog::OnDraw(gui::Canvas& canvas) { canvas.FillRect({0, 0, width(), height()}, gui::RGB(234, 234, 234)); }

}  // namespace pagebase
