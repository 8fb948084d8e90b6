// The app page's work: list loads, the store's list, uninstalls. It touches no window: what
// the page shows goes to its view.

#include "apps/AppInventoryWork.h"

#include <algorithm>
#include <atomic>
#include <functional>
#include <mutex>
#include <thread>

#include "apps/AppLooks.h"
#include "common/AppValues.h"
#include "common/ProcessHelpers.h"
#include "common/SizeFormat.h"
#include "devicelink/AdbPresence.h"
#include "devicelink/AppListReply.h"
#include "devicelink/PipeCommand.h"
#include "devicelink/TabletRoute.h"
#include "platform/WorkerStop.h"
#include "uitoolkit/ListIcon.h"

namespace apps {
namespace {

using devicelink::AppEntry;
using devicelink::VersionCodeNumber;

constexpr unsigned kMaxRowThreads = 4;
constexpr std::size_t kRowsPerHelper = 16;  // a short list is not worth a thread
// APKs read at once: each waits on the tablet's link, then on aapt, so a few overlap well
// even on two cores.
constexpr unsigned kLooksReaders = 4;
enum Text { kUninstallingText = 360, kUninstallFailedText = 361, kNoDeviceText = 362 };

// `each(i)` for every i below `count`, on up to `threads` threads (this one included), each
// taking the next i not yet taken; a helper only for every `per_helper` items.
void ShareOut(std::size_t count, unsigned threads, std::size_t per_helper, const std::function<void(std::size_t)>& each) {
    std::atomic<std::size_t> next{0};
    const auto work = [&] {
        for (std::size_t i; (i = next++) < count;) each(i);
        return 0u;
    };
    std::vector<std::unique_ptr<platform::WorkerThread>> helpers;
    for (unsigned i = 1; i < threads && count > per_helper * i; ++i) helpers.push_back(platform::WorkerThread::Start(work));
    work();
    for (auto& helper : helpers)
        if (helper) helper->Join();
}

}  // namespace

AppInventoryWork::AppInventoryWork(AppInventoryView& view, int round_wait_ms, int stop_wait_ms)
    : view_(view), round_wait_ms_(round_wait_ms), stop_wait_ms_(stop_wait_ms) {}

AppInventoryWork::~AppInventoryWork() { Stop(); }

void AppInventoryWork::Stop() {
    quitEvent.Set();
    std::unique_ptr<platform::WorkerThread> loader, uninstaller;
    {
        std::lock_guard guard(threadsLock_);
        loader = std::move(loader_);
        uninstaller = std::move(uninstaller_);
    }
    // Every wait of the workers is bounded except a companion request or an adb child; ending
    // adb ends both.
    platform::StopWorkers({&loader, &uninstaller}, {stop_wait_ms_, [] { common::KillAdbProcesses(); }, {}});
}

void AppInventoryWork::StartThread(std::unique_ptr<platform::WorkerThread>& thread, unsigned (AppInventoryWork::*body)()) {
    std::lock_guard guard(threadsLock_);
    if (!thread && !quitEvent.IsSet()) thread = platform::WorkerThread::Start([this, body] { return (this->*body)(); });
}

void AppInventoryWork::RequestListReload(int kind) {
    StartThread(loader_, &AppInventoryWork::ListLoaderThread);
    (kind == kUser ? loadUserEvent : kind == kSystem ? loadSystemEvent : loadBothEvent).Set();
}

void AppInventoryWork::RequestAppSimpleList() {
    StartThread(loader_, &AppInventoryWork::ListLoaderThread);
    simpleListEvent.Set();
}

bool AppInventoryWork::QueueUninstall(const std::string& package) {
    std::lock_guard guard(queueLock);
    if (std::find(uninstallQueue.begin(), uninstallQueue.end(), package) != uninstallQueue.end()) return false;
    uninstallQueue.push_back(package);
    return true;
}

void AppInventoryWork::StartUninstalls() {
    StartThread(uninstaller_, &AppInventoryWork::UninstallThread);
    uninstallEvent.Set();
}

bool AppInventoryWork::UninstallQueued(const std::string& package) const {
    std::lock_guard guard(queueLock);
    return std::find(uninstallQueue.begin(), uninstallQueue.end(), package) != uninstallQueue.end();
}

std::size_t AppInventoryWork::QueuedUninstalls() const {
    std::lock_guard guard(queueLock);
    return uninstallQueue.size();
}

std::string AppInventoryWork::AppsSimpleList() const {
    std::lock_guard guard(dataLock_);
    return appsSimpleList;
}

std::vector<_tag_APK_Info> AppInventoryWork::Records() const {
    std::lock_guard guard(dataLock_);
    return records;
}

// --- list loads ---

unsigned AppInventoryWork::ListLoaderThread() {
    for (;;) {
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
        bool user_loaded = woken == 2, system_loaded = woken == 1;
        // The first round starts at once; failed ones are retried every round_wait_ms.
        for (bool first = true; !(user_loaded && system_loaded); first = false) {
            if (platform::WaitFor(quitEvent, first ? 0 : round_wait_ms_)) return 0;
            if (!user_loaded) user_loaded = TryLoadList(kUser);
            if (woken == 3 && platform::WaitFor(quitEvent, kBothPauseMs)) return 0;
            if (!system_loaded) system_loaded = TryLoadList(kSystem);
        }
    }
}

bool AppInventoryWork::TryLoadList(int kind) {
    std::atomic<bool>& loading = kind == kUser ? userListLoading : systemListLoading;
    if (loading.exchange(true)) return false;
    const bool loaded = LoadAppList(kind);
    loading = false;
    return loaded;
}

AppRow AppInventoryWork::MakeRow(const AppEntry& entry) {
    AppRow row{entry.packageName, entry.label, common::FormatListSize(entry.size), entry.versionName, {}};
    // Scaled in memory, with the checks of every icon: nothing is written to TempDir, and
    // anything refused (no image, too large a picture) leaves the default icon.
    if (!entry.icon.empty()) row.icon = uitoolkit::ListIconFromBytes(std::string(entry.icon.begin(), entry.icon.end()));
    return row;
}

std::vector<AppRow> AppInventoryWork::MakeRows(const std::vector<AppEntry>& entries) {
    // Decoding and scaling the icons is most of a long list's time once the reply is in: it
    // runs on every core (a few at most), each thread taking the next entry not yet taken.
    std::vector<AppRow> rows(entries.size());
    ShareOut(entries.size(), std::clamp(std::thread::hardware_concurrency(), 1u, kMaxRowThreads), kRowsPerHelper,
             [&](std::size_t i) { rows[i] = MakeRow(entries[i]); });
    return rows;
}

bool AppInventoryWork::LoadAppList(int kind) {
    const bool user = kind == kUser;
    const auto show = [this, kind](std::vector<AppRow> rows) { view_.RowsLoaded(kind, std::move(rows)); };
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
        if (entry.icon.empty() && !entry.apkPaths.empty()) without_looks.push_back(entry);
        entries.push_back(std::move(entry));
        return true;
    });
    // A list that did not come in full leaves the rows as they are.
    if (!listed) return false;
    std::vector<AppRow> rows = MakeRows(entries);
    bool changed = false;
    if (user) {
        std::lock_guard guard(dataLock_);
        changed = InstalledSet(listed_records) != simpleListOf_;
        records = std::move(listed_records);
    }
    show(std::move(rows));
    // The store pages mark what is installed: an app installed or removed by any way (this
    // program's pages, the tablet itself) reaches them with the next load.
    if (changed) {
        simpleListEvent.Reset();  // a request made before this load is served by this build
        BuildAppSimpleList();
    }
    FillLooks(kind, *route, without_looks);
    return true;
}

void AppInventoryWork::FillLooks(int kind, devicelink::ITabletRoute& route, const std::vector<AppEntry>& entries) {
    CAppLooksCache cache(common::App().DataDir + "applooks");
    const auto show = [&](const std::string& package, const AppLooks& looks) {
        view_.LooksRead(kind, package, looks.label, looks.icon.empty() ? QImage() : uitoolkit::ListIconFromBytes(looks.icon));
    };
    std::vector<const AppEntry*> unknown;
    for (const auto& entry : entries) {
        if (const auto looks = cache.Find(entry)) show(entry.packageName, *looks);
        else unknown.push_back(&entry);
    }
    if (unknown.empty()) return;
    const std::string locale = route.Locale();
    std::mutex cache_lock;
    ShareOut(unknown.size(), kLooksReaders, 1, [&](std::size_t i) {
        if (quitEvent.IsSet()) return;
        // What was read is shown; only whole looks are kept (a failed part is tried again at the
        // next connection, a few times at most).
        const LooksReading reading = ReadAppLooks(route, *unknown[i], locale);
        {
            std::lock_guard guard(cache_lock);
            cache.KeepReading(*unknown[i], reading);
        }
        if (!reading.looks.label.empty() || !reading.looks.icon.empty()) show(unknown[i]->packageName, reading.looks);
    });
}

// A list that does not come in full leaves the one before.
std::set<std::pair<std::string, std::string>> AppInventoryWork::InstalledSet(const std::vector<_tag_APK_Info>& listed) {
    std::set<std::pair<std::string, std::string>> installed;
    for (const auto& record : listed) installed.emplace(record.packageName, record.versionCode);
    return installed;
}

void AppInventoryWork::BuildAppSimpleList() {
    const auto route = devicelink::CurrentTabletRoute();
    const auto json = route ? route->SimpleAppList() : std::nullopt;
    if (!json) return;
    {
        std::lock_guard guard(dataLock_);
        appsSimpleList = *json;
        simpleListOf_ = InstalledSet(records);
    }
    view_.SimpleListReady();
}

// --- uninstalls ---

unsigned AppInventoryWork::UninstallThread() {
    for (;;) {
        if (platform::WaitForAny({&quitEvent, &uninstallEvent}, platform::kInfinite) != 1) return 0;
        while (!platform::WaitFor(quitEvent, kBothPauseMs)) {
            std::string package;
            {
                std::lock_guard guard(queueLock);
                if (uninstallQueue.empty()) {
                    uninstallEvent.Reset();
                    view_.UninstallsDone();
                    break;
                }
                package = uninstallQueue.front();
            }
            if (devicelink::CountAdbInterfaces() == 1) {
                view_.UninstallStatus(package, kUninstallingText, false);
                // A malformed name never reaches adb: AdbUninstall refuses it.
                if (devicelink::AdbUninstall(package) != 0) view_.UninstallStatus(package, kUninstallFailedText, true);
                else view_.Uninstalled(package);
            } else {
                view_.UninstallStatus(package, kNoDeviceText, true);
            }
            std::lock_guard guard(queueLock);
            uninstallQueue.pop_front();
        }
    }
}

}  // namespace apps
