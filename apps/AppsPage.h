#pragma once

#include <QImage>
#include <QPointer>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "apps/ApkInstallWnd.h"
#include "apps/AppInventoryWork.h"
#include "devicelink/AdbClient.h"
#include "pagebase/AppInventoryPage.h"
#include "platform/Waitable.h"
#include "platform/WorkerThread.h"
#include "storeclient/AppInfoLookups.h"
#include "storeclient/StoreClient.h"
#include "uitoolkit/TreeListCtrl.h"

namespace apps {

// The app management page: the tablet's user and system apps in two lists, install from the
// PC, uninstall, select all, refresh. Workers (list loader, uninstaller, installer, store
// lookup) never touch a window: rows, texts and deletions reach the page on its thread in
// batches, and the page's thread never waits on the tablet, adb, aapt or the store.
class CAppsManageWnd : public pagebase::CAppInventoryPage, private AppInventoryView {
public:
    enum Command {
        kCmdUserTab = 1001,
        kCmdSystemTab = 1002,
        kCmdInstall = 1003,
        kCmdSelectAll = 1004,
        kCmdRefresh = 1005,
        kCmdUninstall = 1006,
        kCmdSelectAllText = 1007,
    };
    enum ListKind { kBoth = AppInventoryWork::kBoth, kUser = AppInventoryWork::kUser, kSystem = AppInventoryWork::kSystem };
    enum RowButton { kButtonUninstall = 1, kButtonUpgrade = 2 };
    static constexpr std::uintptr_t kUserListId = 2001, kSystemListId = 2002;
    static constexpr int kRoundWaitMs = 200;
    static constexpr int kStopWaitMs = 2000;

    // Tests shorten the waits.
    struct Timing {
        int round_wait_ms;
        int stop_wait_ms;
    };
    static constexpr Timing kDefaultTiming{kRoundWaitMs, kStopWaitMs};

    explicit CAppsManageWnd(gui::Window* main_window, Timing timing = kDefaultTiming);
    ~CAppsManageWnd() override;

    void RequestListReload(int kind) override;
    void RequestAppSimpleList() override;
    void DropPendingInstall() override;
    bool HasPendingWork() const override;
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;

    // The store's list of installed apps (JSON), empty until one was built.
    std::string AppsSimpleList() const override;
    std::vector<_tag_APK_Info> Records() const { return work_.Records(); }
    std::size_t QueuedUninstalls() const { return work_.QueuedUninstalls(); }
    uitoolkit::CTreeListCtrl* UserList() const { return userList_; }
    uitoolkit::CTreeListCtrl* SystemList() const { return systemList_; }
    bool UserListShown() const { return userShown_; }
    bool SelectAllChecked() const { return selectAll_.state == uitoolkit::kSelected; }
    bool UninstallEnabled() const { return uninstall_.visible && uninstall_.state != uitoolkit::kDisabled; }
    const gui::RECT& RefreshWordRect() const { return refreshText_.rect; }
    const gui::RECT& UninstallWordRect() const { return uninstallText_.rect; }
    // The rows of a package in a list (a reply may list a name twice); the first, or null.
    std::vector<uitoolkit::CTreeListItem*> RowsOf(uitoolkit::CTreeListCtrl* list, const std::string& package) const;
    uitoolkit::CTreeListItem* FindRow(uitoolkit::CTreeListCtrl* list, const std::string& package) const;
    // Also for the snapshot tool: rows as a load would make them, without a tablet.
    void ShowRows(int kind, const std::vector<AppRow>& rows);
    void SetRowStatus(const std::string& package, const std::string& text, gui::COLORREF colour);
    // Every row of the package on that list gets the label and icon read from its APK; the
    // rows stay where they are.
    void SetRowLooks(int kind, const std::string& package, const std::string& label, const QImage& icon);

protected:
    void OnInitDialog() override;
    void OnDraw(gui::Canvas& canvas) override;

private:
    // Window thread.
    void ShowList(bool user);
    void SetSelectAll(bool checked);
    void SelectAllRows();
    void AfterCheckChange(uitoolkit::CTreeListCtrl* list);
    void EnableUninstall(bool enabled);
    void InstallCommand();
    void UninstallCommand();
    void OnRowButton(int code, uitoolkit::CTreeListItem* row);
    // Queues the package's uninstall and marks its rows; false when it is queued already.
    bool QueueUninstall(const std::string& package);
    void RemoveRow(const std::string& package);
    void OpenInstallWindow(const std::string& label, int install);
    void InstallEnded(const devicelink::InstallResult& result, int install);
    void UpgradeLooked(const std::string& package, int result, const storeclient::StoreAppInfo& info);
    uitoolkit::CTreeListCtrl* ListOf(int kind) const { return kind == kSystem ? systemList_ : userList_; }
    // Runs call(page) on the window thread, unless the page is gone by then.
    template <typename F>
    void Post(F call) {
        gui::PostCall(self_, std::move(call));
    }
    void PostToMain(std::uint32_t message, std::string package);

    // What the work reports, from its threads: each change is posted to the window thread.
    void RowsLoaded(int kind, std::vector<AppRow> rows) override;
    void LooksRead(int kind, const std::string& package, const std::string& label, QImage icon) override;
    void UninstallStatus(const std::string& package, int text, bool failure) override;
    void Uninstalled(const std::string& package) override;
    void UninstallsDone() override;
    void SimpleListReady() override;

    Timing timing_;
    QPointer<CAppsManageWnd> self_;
    QPointer<gui::Window> main_;
    uitoolkit::CTreeListCtrl* userList_ = nullptr;
    uitoolkit::CTreeListCtrl* systemList_ = nullptr;
    bool userShown_ = true;
    bool userAllChosen_ = false, systemAllChosen_ = false;
    bool installing_ = false;
    int installCount_ = 0;
    QPointer<CApkInstallWnd> installWindow_;

    uitoolkit::CDaviraImageItem install_, selectAll_, refresh_, uninstall_;
    uitoolkit::CDaviraTextItem installText_, selectAllText_, refreshText_, uninstallText_, userTab_, systemTab_;
    QImage titleIcon_, checkMark_;

    mutable std::mutex installLock_;
    std::string pendingApkPath;  // guarded by installLock_

    devicelink::CAdbClient adb_;
    std::unique_ptr<platform::WorkerThread> installer_, dropper_;
    storeclient::AppInfoLookups lookups_{[this](std::function<void()> call) { Post([call = std::move(call)](CAppsManageWnd&) { call(); }); }};
    // Last: it ends before anything it reports to.
    AppInventoryWork work_{*this, timing_.round_wait_ms, timing_.stop_wait_ms};
};

// The page maker RiderIruv gives its main window: this page for 3004.
pagebase::CNaviDialog* MakeAppPages(int index, gui::Window* main_window);

}  // namespace apps
