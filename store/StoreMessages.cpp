#include "store/StoreMessages.h"

#include <cstdio>

#include "apkinspect/DumpApk.h"
#include "common/StringTable.h"
#include "pagebase/AppMessages.h"
#include "store/DownloadManWnd.h"
#include "store/StorePage.h"
#include "storeclient/StoreClient.h"
#include "uitoolkit/PopupWindows.h"
#include "usage/Statistics.h"

namespace store {
namespace {

constexpr int kGameCentreIndex = 1, kAppMarketIndex = 2;
enum Text { kDownloadStarted = 207, kAlreadyDownloading = 220 };

CHtmlCtrl* StoreHtml(pagebase::MainWindowPages& window, int index) {
    auto* page = dynamic_cast<CStorePage*>(window.Page(index));
    return page ? &page->Html() : nullptr;
}

// The app market first, then the game centre.
void CallOnBoth(pagebase::MainWindowPages& window, const std::string& name, const std::vector<std::string>& arguments) {
    for (const int index : {kAppMarketIndex, kGameCentreIndex})
        if (CHtmlCtrl* html = StoreHtml(window, index)) html->CallScript(name, arguments);
}

gui::LRESULT QueueStoreDownload(pagebase::MainWindowPages& window, const storeclient::StoreAppInfo& info) {
    window.Frame().SetCursorShape(gui::Window::Cursor::Arrow);
    auto* downloads = dynamic_cast<CDownloadManWnd*>(window.Page(pagebase::kDownloadsPageIndex));
    if (!downloads) return 0;
    const int result =
        downloads->TaskMan().AddTask(info.packUrl, info.appName, info.boxPicUrl, info.apkType, true, {info.packageName, info.packSize});
    if (result == CDownloadTaskMan::kQueued || result == CDownloadTaskMan::kAlreadyQueued) {
        const int visible = window.VisiblePage();
        if (visible == kGameCentreIndex || visible == kAppMarketIndex) {
            uitoolkit::CToastWnd::Show(common::LoadString(result == CDownloadTaskMan::kQueued ? kDownloadStarted : kAlreadyDownloading),
                                       &window.Frame());
            if (CHtmlCtrl* html = StoreHtml(window, visible)) html->SetFocus();
        }
    }
    return result == CDownloadTaskMan::kDeclined ? 1 : 0;
}

void TellInstalled(pagebase::MainWindowPages& window, const std::string& path) {
    usage::SendStatEvent("SuccInstApp");
    apkinspect::CDumpApk dump;
    if (!dump.InspectBrief(path)) return;
    char code[16];
    std::snprintf(code, sizeof code, "%d", dump.versionCode);
    CallOnBoth(window, "addInstalledPkg", {dump.packageName, code, "0"});
    CallOnBoth(window, "RefreshCurrentPage", {});
}

}  // namespace

std::optional<gui::LRESULT> HandleStoreMessages(pagebase::MainWindowPages& window, std::uint32_t message, gui::WPARAM, gui::LPARAM lparam) {
    switch (message) {
        case pagebase::kMsgStoreDownload: return QueueStoreDownload(window, *reinterpret_cast<const storeclient::StoreAppInfo*>(lparam));
        case pagebase::kMsgAppSimpleList: {
            const std::string list = window.AppPage() ? window.AppPage()->AppsSimpleList() : std::string();
            if (!list.empty())
                for (const int index : {kGameCentreIndex, kAppMarketIndex})
                    if (CHtmlCtrl* html = StoreHtml(window, index)) html->PushInstalledList(list);
            return 0;
        }
        case pagebase::kMsgApkInstalled: TellInstalled(window, *reinterpret_cast<const std::string*>(lparam)); return 0;
        case pagebase::kMsgAppUninstalled: CallOnBoth(window, "unInstalledPkg", {*reinterpret_cast<const std::string*>(lparam), "0"}); return 0;
        case pagebase::kMsgUninstallsDone: CallOnBoth(window, "RefreshCurrentPage", {}); return 0;
        default: return std::nullopt;
    }
}

}  // namespace store
