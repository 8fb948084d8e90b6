#include "programs/RiderIruv/MainWindowPages.h"

#include "apps/AppsPage.h"
#include "firmware/FirmWareWnd.h"
#include "pagebase/AppMessages.h"
#include "store/DownloadManWnd.h"
#include "store/StorePage.h"

pagebase::CNaviDialog* MakeRiderIruvPages(int index, gui::Window* main_window) {
    if (index == pagebase::kDownloadsPageIndex) return new store::CDownloadManWnd(main_window);
    if (index == pagebase::kFirmwarePageIndex) return new firmware::CFirmWareWnd(main_window);
    if (index == 1 || index == 2) return new store::CStorePage(index - 1, main_window);  // game centre, app market
    return apps::MakeAppPages(index, main_window);
}
