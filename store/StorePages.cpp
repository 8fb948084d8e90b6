/*
 * Maps a main window index to a new page: downloads and firmware first, then indices 1 and 2 as
 * store kinds 0 and 1, and whatever is left goes to the app page maker.
 */
#include "store/StorePages.h"

#include "apps/AppsPage.h"
#include "firmware/FirmWareWnd.h"
#include "shell/AppMessages.h"
#include "store/DownloadManWnd.h"
#include "store/StorePage.h"

namespace store {

shell::CNaviDialog* MakeRiderIruvPages(int index, gui::Window* main_window) {
    if (index == shell::kDownloadsPageIndex) return new CDownloadManWnd(main_window);
    if (index == shell::kFirmwarePageIndex) return new firmware::CFirmWareWnd(main_window);
    if (index == 1 || index == 2) return new CStorePage(index - 1, main_window);  // game centre, app market
    return apps::MakeAppPages(index, main_window);
}

}  // namespace store
