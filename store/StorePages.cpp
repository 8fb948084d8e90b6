#include "store/StorePages.h"

#include "apps/AppsPage.h"
#include "shell/AppMessages.h"
#include "store/DownloadManWnd.h"

namespace store {

shell::CNaviDialog* MakeRiderIruvPages(int index, gui::Window* main_window) {
    if (index == shell::kDownloadsPageIndex) return new CDownloadManWnd(main_window);
    return apps::MakeAppPages(index, main_window);
}

}  // namespace store
