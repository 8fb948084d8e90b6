#pragma once

#include <QImage>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/Waitable.h"
#include "platform/WorkerThread.h"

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

// One row of the app lists as a load makes it.
struct AppRow {
    std::string packageName, label, sizeText, versionName;
    QImage icon;
};

// What the app lists' work tells its page. Every call comes from one of the work's threads and
// must not wait for the page.
class AppInventoryView {
public:
    virtual void RowsLoaded(int kind, std::vector<AppRow> rows) = 0;
    // The label and icon read from the package's APK, for every row of it on that list.
    virtual void LooksRead(int kind, const std::string& package, const std::string& label, QImage icon) = 0;
    // A row's status during its uninstall (a string number), orange for a failure.
    virtual void UninstallStatus(const std::string& package, int text, bool failure) = 0;
    virtual void Uninstalled(const std::string& package) = 0;
    virtual void UninstallsDone() = 0;
    // AppsSimpleList has a new list for the store pages.
    virtual void SimpleListReady() = 0;

protected:
    ~AppInventoryView() = default;
};

// The app page's work without a window: loads of the user and system lists from the current
// route (labels and icons the route gave none are read from the APKs, through the cache), the
// store's list of installed apps, and the queued uninstalls, each on a thread of its own.
class AppInventoryWork {
public:
    enum ListKind { kBoth = 0, kUser = 1, kSystem = 2 };
    static constexpr int kBothPauseMs = 2;

    AppInventoryWork(AppInventoryView& view, int round_wait_ms, int stop_wait_ms);
    ~AppInventoryWork();
    AppInventoryWork(const AppInventoryWork&) = delete;
    AppInventoryWork& operator=(const AppInventoryWork&) = delete;

    // Reloads both lists (kBoth), the user list or the system list; a failed load is retried
    // every round_wait_ms until it comes in full.
    void RequestListReload(int kind);
    void RequestAppSimpleList();
    // Queues the package's uninstall; false when it is queued already. StartUninstalls works
    // the queue off.
    bool QueueUninstall(const std::string& package);
    void StartUninstalls();
    bool UninstallQueued(const std::string& package) const;
    std::size_t QueuedUninstalls() const;
    // The store's list of installed apps (JSON), empty until one was built.
    std::string AppsSimpleList() const;
    std::vector<_tag_APK_Info> Records() const;
    // Ends the threads (a load in progress stops at its next entry), within a bound.
    void Stop();

    static AppRow MakeRow(const devicelink::AppEntry& entry);
    // The rows of a list, their icons decoded and scaled on every core (a few at most).
    static std::vector<AppRow> MakeRows(const std::vector<devicelink::AppEntry>& entries);

private:
    unsigned ListLoaderThread();
    // One round of a list's load; true once it is loaded (nothing while another load of it runs).
    bool TryLoadList(int kind);
    bool LoadAppList(int kind);
    void FillLooks(int kind, devicelink::ITabletRoute& route, const std::vector<devicelink::AppEntry>& entries);
    void BuildAppSimpleList();
    // The packages and version codes of a user list, to tell when the store's list is out of date.
    static std::set<std::pair<std::string, std::string>> InstalledSet(const std::vector<_tag_APK_Info>& listed);
    unsigned UninstallThread();
    void StartThread(std::unique_ptr<platform::WorkerThread>& thread, unsigned (AppInventoryWork::*body)());

    AppInventoryView& view_;
    int round_wait_ms_, stop_wait_ms_;
    mutable std::mutex dataLock_;  // appsSimpleList, records, simpleListOf_
    std::string appsSimpleList;
    std::vector<_tag_APK_Info> records;
    std::set<std::pair<std::string, std::string>> simpleListOf_;  // the user list when the store's list was built
    mutable std::mutex queueLock;
    std::deque<std::string> uninstallQueue;  // package names: rows may be reloaded meanwhile
    platform::Event quitEvent{true}, uninstallEvent{true}, loadBothEvent{true}, loadUserEvent{true}, loadSystemEvent{true};
    platform::Event simpleListEvent{true};
    std::atomic<bool> userListLoading{false}, systemListLoading{false};
    std::mutex threadsLock_;  // starting and taking out the threads below
    std::unique_ptr<platform::WorkerThread> loader_, uninstaller_;
};

}  // namespace apps
