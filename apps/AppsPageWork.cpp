// The app page's workers: list loads, the store's list, uninstalls. None touches a window:
// what the page shows is posted to it.

#include "apps/AppsPage.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "apps/AppLooks.h"
#include "common/AppValues.h"
#include "common/ProcessHelpers.h"
#include "common/SizeFormat.h"
#include "common/StringTable.h"
#include "devicelink/ADBSocketMan.h"
#include "devicelink/AdbPresence.h"
#include "devicelink/AppListReply.h"
#include "devicelink/PipeCommand.h"
#include "devicelink/TabletRoute.h"
#include "pagebase/AppMessages.h"
#include "pagebase/PageWorkers.h"
#include "uitoolkit/ListIcon.h"

namespace apps {
namespace {

using devicelink::AppEntry;
using devicelink::VersionCodeNumber;

// Row status colours: grey while an uninstall runs, orange when it failed or when there is not
// exactly one device.
constexpr gui::COLORREF kGrey = gui::RGB(136, 136, 136), kOrange = gui::RGB(255, 102, 0);
// Counts the calling thread too, so MakeRows starts at most three helpers.
constexpr unsigned kMaxRowThreads = 4;
constexpr std::size_t kRowsPerHelper = 16;  // a short list is not worth a thread
enum Text { kUninstallingText = 360, kUninstallFailedText = 361, kNoDeviceText = 362 };

}  // namespace

// The package travels inside the posted call. The pointer handed over as LPARAM is good only while
// WindowProc runs, so a handler that needs the name later must copy it.
void CAppsManageWnd::PostToMain(std::uint32_t message, std::string package) {
    gui::PostCall(main_, [message, package = std::move(package)](gui::Window& window) {
        window.WindowProc(message, 0, message == pagebase::kMsgAppUninstalled ? reinterpret_cast<gui::LPARAM>(&package) : 0);
    });
}

// The quit event is set before adb is cancelled, so a worker whose adb call breaks off finds it
// set and does not start another round. The workers use this object's members and have to be
// stopped before those go.
CAppsManageWnd::~CAppsManageWnd() {
    quitEvent.Set();
    adb_.Cancel();
    pagebase::StopPageWorkers({&loader_, &uninstaller_, &installer_, &dropper_}, {.end_children_after_ms = timing_.stop_wait_ms});
}

// Only an empty pointer starts a thread, and nothing here empties it again, so a body must loop
// until quit to serve later requests. The check takes no lock: calls for one worker belong on one
// thread.
void CAppsManageWnd::StartThread(std::unique_ptr<platform::WorkerThread>& thread, unsigned (CAppsManageWnd::*body)()) {
    if (!thread) thread = platform::WorkerThread::Start([this, body] { return (this->*body)(); });
}

// Any kind other than kUser and kSystem asks for both lists. Requests of one kind made before the
// loader wakes merge into one load.
void CAppsManageWnd::RequestListReload(int kind) {
    StartThread(loader_, &CAppsManageWnd::ListLoaderThread);
    (kind == kUser ? loadUserEvent : kind == kSystem ? loadSystemEvent : loadBothEvent).Set();
}

// Shares the loader thread with the row lists, so a request made during a list load waits for it,
// retries included.
void CAppsManageWnd::RequestAppSimpleList() {
    StartThread(loader_, &CAppsManageWnd::ListLoaderThread);
    simpleListEvent.Set();
}

// Clearing the path under the lock makes a second call return at once. The lock is given up before
// the wait below, so HasPendingWork is not held up by it.
void CAppsManageWnd::DropPendingInstall() {
    {
        std::lock_guard guard(dataLock_);
        if (pendingApkPath.empty()) return;
        pendingApkPath.clear();
    }
    // dropper_ is assigned anew below, so a restart left from an earlier drop has to be stopped
    // first.
    pagebase::StopPageWorkers({&dropper_}, {.end_children_after_ms = timing_.stop_wait_ms});
    // Ending adb ends the install (it then reports its failure); the restart is slow.
    dropper_ = platform::WorkerThread::Start([] {
        common::KillAdbProcesses();
        devicelink::CAdbClient().RestartServer();
        return 0u;
    });
}

// The two locks are taken one after the other, never nested, so they need no fixed order.
bool CAppsManageWnd::HasPendingWork() const {
    if (QueuedUninstalls() > 0) return true;
    std::lock_guard guard(dataLock_);
    return !pendingApkPath.empty();
}

// Hands out a copy made under the lock, as Records does, because the loader may replace the
// original at any moment.
std::string CAppsManageWnd::AppsSimpleList() const {
    std::lock_guard guard(dataLock_);
    return appsSimpleList;
}

std::vector<_tag_APK_Info> CAppsManageWnd::Records() const {
    std::lock_guard guard(dataLock_);
    return records;
}

// The package being uninstalled still counts: UninstallThread takes it off the queue only when it
// is done.
std::size_t CAppsManageWnd::QueuedUninstalls() const {
    std::lock_guard guard(queueLock);
    return uninstallQueue.size();
}

// --- list loads ---

unsigned CAppsManageWnd::ListLoaderThread() {
    for (;;) {
        // The order of the events gives the numbers tested below: 0 quit, 1 user, 2 system, 3
        // both, 4 simple list.
        const int woken = platform::WaitForAny({&quitEvent, &loadUserEvent, &loadSystemEvent, &loadBothEvent, &simpleListEvent},
                                               platform::kInfinite);
        if (woken <= 0) return 0;
        // Reset before the work: a request made while it runs is served by another load.
        if (woken == 4) {
            simpleListEvent.Reset();
            BuildAppSimpleList();
            continue;
        }
        (woken == 1 ? loadUserEvent : woken == 2 ? loadSystemEvent : loadBothEvent).Reset();
        // A list that was not asked for counts as loaded from the start: woken 1 presets
        // system_loaded, woken 2 user_loaded, and 3 neither.
        bool user_loaded = woken == 2, system_loaded = woken == 1;
        // The first round starts at once; failed ones are retried every round_wait_ms.
        for (bool first = true; !(user_loaded && system_loaded); first = false) {
            // Waiting on the quit event instead of sleeping lets the page close in the middle of a
            // retry pause.
            if (platform::WaitFor(quitEvent, first ? 0 : timing_.round_wait_ms)) return 0;
            if (!user_loaded) user_loaded = TryLoadList(kUser);
            if (woken == 3 && platform::WaitFor(quitEvent, kBothPauseMs)) return 0;
            if (!system_loaded) system_loaded = TryLoadList(kSystem);
        }
    }
}

// The exchange claims the flag in one step. When a load of this kind is already running the result
// is false, which ListLoaderThread treats like a failed load and tries again.
bool CAppsManageWnd::TryLoadList(int kind) {
    std::atomic<bool>& loading = kind == kUser ? userListLoading : systemListLoading;
    if (loading.exchange(true)) return false;
    const bool loaded = LoadAppList(kind);
    loading = false;
    return loaded;
}

// Runs on several threads at once for MakeRows, so it must not touch page state without a lock.
CAppsManageWnd::Row CAppsManageWnd::MakeRow(const AppEntry& entry) {
    Row row{entry.packageName, entry.label, common::FormatListSize(entry.size), entry.versionName, {}};
    // Scaled in memory, with the checks of every icon: nothing is written to TempDir, and
    // anything refused (no image, too large a picture) leaves the default icon.
    if (!entry.icon.empty()) row.icon = uitoolkit::ListIconFromBytes(std::string(entry.icon.begin(), entry.icon.end()));
    return row;
}

std::vector<CAppsManageWnd::Row> CAppsManageWnd::MakeRows(const std::vector<AppEntry>& entries) {
    // Decoding and scaling the icons is most of a long list's time once the reply is in: it
    // runs on every core (a few at most), each thread taking the next entry not yet taken.
    std::vector<Row> rows(entries.size());
    std::atomic<std::size_t> next{0};
    const auto make = [&] {
        // Each index goes to one thread only and rows already has its full size, so the writes
        // need no lock.
        for (std::size_t i; (i = next++) < entries.size();) rows[i] = MakeRow(entries[i]);
        return 0u;
    };
    {
        // hardware_concurrency may return 0 when the count is unknown; the clamp makes that 1.
        const unsigned cores = std::clamp(std::thread::hardware_concurrency(), 1u, kMaxRowThreads);
        std::vector<std::unique_ptr<platform::WorkerThread>> helpers;
        // With 40 entries and 8 cores, the limit is 4 threads: 40 > 16 and 40 > 32 start two
        // helpers, 40 > 48 fails, so three threads share the work.
        for (unsigned i = 1; i < cores && entries.size() > kRowsPerHelper * i; ++i) helpers.push_back(platform::WorkerThread::Start(make));
        // The calling thread works too, so the rows get finished even if no helper started. The
        // joins must come before the return, since the helpers use this function's locals.
        make();
        for (auto& helper : helpers)
            if (helper) helper->Join();
    }
    return rows;
}

// True means the load is settled, false that the loader should try again after a pause.
bool CAppsManageWnd::LoadAppList(int kind) {
    const bool user = kind == kUser;
    const auto show = [this, kind](std::vector<Row> rows) {
        Post([kind, rows = std::move(rows)](CAppsManageWnd& page) { page.ShowRows(kind, rows); });
    };
    // Having no device is a settled result, not a failure: the rows are emptied and no retry
    // follows.
    if (!devicelink::IsDeviceOnline()) {
        if (user) {
            std::lock_guard guard(dataLock_);
            records.clear();
        }
        show({});
        return true;
    }
    const auto route = devicelink::CurrentTabletRoute();
    if (!route) return false;
    std::vector<AppEntry> entries;
    std::vector<_tag_APK_Info> listed_records;
    std::vector<AppEntry> without_looks;
    const bool listed = route->ListApps(!user, [&](AppEntry&& entry) {
        if (quitEvent.IsSet()) return false;
        if (user) listed_records.push_back({entry.packageName, VersionCodeNumber(entry.versionCode), 0, entry.versionCode, entry.versionName, {}});
        // The copy has to be taken before the next line moves the entry away.
        if (entry.icon.empty() && !entry.apkPaths.empty()) without_looks.push_back(entry);
        entries.push_back(std::move(entry));
        return true;
    });
    // A list that did not come in full leaves the rows as they are.
    if (!listed) return false;
    std::vector<Row> rows = MakeRows(entries);
    if (user) {
        std::lock_guard guard(dataLock_);
        // Replaced only once the whole list is in, so Records never returns a half-read one.
        records = std::move(listed_records);
    }
    show(std::move(rows));
    // The rows are posted first, so the list need not wait for labels and icons to be read.
    // Missing looks do not make the load fail.
    FillLooks(kind, *route, without_looks);
    return true;
}

// Works in two passes: looks found in the cache are shown at once, then the rest are read through
// the route one by one. `unknown` points into `entries`, which must stay unchanged meanwhile.
void CAppsManageWnd::FillLooks(int kind, devicelink::ITabletRoute& route, const std::vector<AppEntry>& entries) {
    CAppLooksCache cache(common::App().DataDir + "applooks");
    const auto show = [&](const std::string& package, const AppLooks& looks) {
        QImage icon = looks.icon.empty() ? QImage() : uitoolkit::ListIconFromBytes(looks.icon);
        Post([kind, package, label = looks.label, icon = std::move(icon)](CAppsManageWnd& page) { page.SetRowLooks(kind, package, label, icon); });
    };
    std::vector<const AppEntry*> unknown;
    for (const auto& entry : entries) {
        if (const auto looks = cache.Find(entry)) show(entry.packageName, *looks);
        else unknown.push_back(&entry);
    }
    for (const AppEntry* entry : unknown) {
        if (quitEvent.IsSet()) return;
        // An app whose looks cannot be read is not cached, so a later load tries it again.
        if (const auto looks = ReadAppLooks(route, *entry)) {
            cache.Keep(*entry, *looks);
            show(entry->packageName, *looks);
        }
    }
}

// A list that does not come in full leaves the one before.
void CAppsManageWnd::BuildAppSimpleList() {
    const auto route = devicelink::CurrentTabletRoute();
    const auto json = route ? route->SimpleAppList() : std::nullopt;
    if (!json) return;
    {
        std::lock_guard guard(dataLock_);
        appsSimpleList = *json;
    }
    // Posted after the text is stored and the lock released, so a handler calling AppsSimpleList
    // gets the new list.
    PostToMain(pagebase::kMsgAppSimpleList, {});
}

// --- uninstalls ---

unsigned CAppsManageWnd::UninstallThread() {
    for (;;) {
        if (platform::WaitForAny({&quitEvent, &uninstallEvent}, platform::kInfinite) != 1) return 0;
        // Both the pause between two uninstalls and the check for quit.
        while (!platform::WaitFor(quitEvent, kBothPauseMs)) {
            std::string package;
            {
                std::lock_guard guard(queueLock);
                if (uninstallQueue.empty()) {
                    // Reset under queueLock, together with the check for empty: a package queued
                    // under the same lock cannot slip in between and lose its wake-up.
                    uninstallEvent.Reset();
                    PostToMain(pagebase::kMsgUninstallsDone, {});
                    break;
                }
                package = uninstallQueue.front();
            }
            auto status = [this, package](int text, gui::COLORREF colour) {
                Post([package, text = std::string(common::LoadString(text)), colour](CAppsManageWnd& page) {
                    page.SetRowStatus(package, text, colour);
                });
            };
            // With several interfaces, as with none, nothing is uninstalled and the row shows the
            // no-device text.
            if (devicelink::CountAdbInterfaces() == 1) {
                status(kUninstallingText, kGrey);
                // A malformed name never reaches adb: AdbUninstall refuses it.
                if (devicelink::AdbUninstall(package) != 0) {
                    status(kUninstallFailedText, kOrange);
                } else {
                    PostToMain(pagebase::kMsgAppUninstalled, package);
                    Post([package](CAppsManageWnd& page) { page.RemoveRow(package); });
                }
            } else {
                status(kNoDeviceText, kOrange);
            }
            std::lock_guard guard(queueLock);
            // Removed whatever the outcome, so a failed uninstall is not retried. Other code may
            // add at the back but must leave the front alone while this runs.
            uninstallQueue.pop_front();
        }
    }
}

}  // namespace apps
