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
#include "devicelink/AdbClient.h"
#include "pagebase/AppInventoryPage.h"
#include "platform/Waitable.h"
#include "platform/WorkerThread.h"
#include "storeclient/AppInfoLookups.h"
#include "storeclient/StoreClient.h"
#include "uitoolkit/TreeListCtrl.h"

namespace devicelink {
struct AppEntry;
class ITabletRoute;
}  // namespace devicelink

namespace apps {

// One installed user app as the page remembers it for upgrades.
struct _tag_APK_Info {
    std::string packageName;
    std::uint32_t versionCodeNumber = 0;
    std::int32_t reserved = 0;
    std::string versionCode;
    std::string versionName;
    std::string storeAppId;  // empty: the reply carries none; an upgrade forwards it as it stands
};

// The app management page: the tablet's user and system apps in two lists, install from the
// PC, uninstall, select all, refresh. Workers (list loader, uninstaller, installer, store
// lookup) never touch a window: rows, texts and deletions reach the page on its thread in
// batches, and the page's thread never waits on the tablet, adb, aapt or the store.
class CAppsManageWnd : public pagebase::CAppInventoryPage {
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
    enum ListKind { kBoth = 0, kUser = 1, kSystem = 2 };
    enum RowButton { kButtonUninstall = 1, kButtonUpgrade = 2 };
    static constexpr std::uintptr_t kUserListId = 2001, kSystemListId = 2002;
    static constexpr int kRoundWaitMs = 200;
    static constexpr int kBothPauseMs = 2;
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
    std::vector<_tag_APK_Info> Records() const;
    std::size_t QueuedUninstalls() const;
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
    // For the snapshot tool: rows as a load would make them, without a tablet.
    struct Row {
        std::string packageName, label, sizeText, versionName;
        QImage icon;
    };
    void ShowRows(int kind, const std::vector<Row>& rows);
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
    void InstallEnded(devicelink::InstallVerdict verdict, int install);
    void UpgradeLooked(const std::string& package, int result, const storeclient::StoreAppInfo& info);
    uitoolkit::CTreeListCtrl* ListOf(int kind) const { return kind == kSystem ? systemList_ : userList_; }
    // Runs call(page) on the window thread, unless the page is gone by then.
    template <typename F>
    void Post(F call) {
        gui::PostCall(self_, std::move(call));
    }
    void PostToMain(std::uint32_t message, std::string package);

    // Workers.
    unsigned ListLoaderThread();
    // One round of a list's load; true once it is loaded (nothing while another load of it runs).
    bool TryLoadList(int kind);
    bool LoadAppList(int kind);
    static Row MakeRow(const devicelink::AppEntry& entry);
    static std::vector<Row> MakeRows(const std::vector<devicelink::AppEntry>& entries);
    // Labels and icons of listed apps whose route gave none: from the cache, else from their
    // APKs on the tablet (kept in the cache).
    void FillLooks(int kind, devicelink::ITabletRoute& route, const std::vector<devicelink::AppEntry>& entries);
    void BuildAppSimpleList();
    unsigned UninstallThread();
    void StartThread(std::unique_ptr<platform::WorkerThread>& thread, unsigned (CAppsManageWnd::*body)());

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

    mutable std::mutex dataLock_;  // appsSimpleList, records, pendingApkPath
    std::string appsSimpleList;
    std::vector<_tag_APK_Info> records;
    std::string pendingApkPath;

    mutable std::mutex queueLock;
    std::deque<std::string> uninstallQueue;  // package names: rows may be reloaded meanwhile

    devicelink::CAdbClient adb_;
    platform::Event quitEvent{true}, uninstallEvent{true}, loadBothEvent{true}, loadUserEvent{true}, loadSystemEvent{true};
    platform::Event simpleListEvent{true};
    std::atomic<bool> userListLoading{false}, systemListLoading{false};
    std::unique_ptr<platform::WorkerThread> loader_, uninstaller_, installer_, dropper_;
    storeclient::AppInfoLookups lookups_{[this](std::function<void()> call) { Post([call = std::move(call)](CAppsManageWnd&) { call(); }); }};
};

// The page maker RiderIruv gives its main window: this page for 3004.
pagebase::CNaviDialog* MakeAppPages(int index, gui::Window* main_window);

}  // namespace apps
