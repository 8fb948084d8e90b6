// The downloads page's work: the folder scan, the preparation of finished downloads, their
// installs. It touches no window: what the page shows goes to its view.

#include "store/PackageDelivery.h"

#include <algorithm>
#include <filesystem>

#include "common/ProcessHelpers.h"
#include "devicelink/AdbPresence.h"
#include "devicelink/PackageName.h"
#include "platform/Diagnostics.h"
#include "platform/Http.h"
#include "platform/TextCodec.h"
#include "platform/WorkerStop.h"
#include "store/DownloadTaskMan.h"
#include "uitoolkit/ListIcon.h"

namespace store {
namespace {

constexpr int kExitCheckMs = 2;

bool HasApkEnding(const std::string& name) {
    return name.size() > 4 && name.compare(name.size() - 4, 4, ".apk") == 0;
}

}  // namespace

PackageDelivery::PackageDelivery(PackageDeliveryView& view, CDownloadTaskMan& tasks) : view_(view), tasks_(tasks) {}

PackageDelivery::~PackageDelivery() { Stop(); }

void PackageDelivery::Start() {
    if (!installThread) installThread = platform::WorkerThread::Start([this] { return InstallAPKThread(); });
    if (!dumpThread) dumpThread = platform::WorkerThread::Start([this] { return DumpApkThread(); });
}

void PackageDelivery::Stop(const std::function<void()>& while_waiting) {
    exitEvent.Set();
    ++scanGeneration_;
    adb_.Cancel();
    dumpApk_.Cancel();
    CancelScan();
    platform::StopWorkers({&scanThread, &installThread}, {kStopWaitMs, [] { common::KillAdbProcesses(); }, while_waiting});
    platform::StopWorkers({&dumpThread}, {kStopWaitMs, {}, while_waiting});
}

bool PackageDelivery::InstallsPending() const {
    std::lock_guard guard(installLock);
    return !installQueue.empty();
}

void PackageDelivery::ScanFolder(const std::string& folder, const std::function<void()>& while_waiting) {
    const std::uint64_t generation = ++scanGeneration_;
    CancelScan();
    platform::StopWorkers({&scanThread}, {kScanStopMs, {}, while_waiting});
    if (exitEvent.IsSet()) return;
    scanThread = platform::WorkerThread::Start([this, generation, folder] { return FolderScanThread(generation, folder); });
}

void PackageDelivery::QueuePreparation(RowTicket row, const std::string& path, const std::string& url, const std::string& promised_package) {
    {
        std::lock_guard guard(dumpLock);
        dumpQueue.push_back({row, path, url, promised_package});
    }
    dumpEvent.Set();
}

void PackageDelivery::QueueInstall(RowTicket row, const std::string& path) {
    {
        std::lock_guard guard(installLock);
        installQueue.push_back({row, path});
    }
    installEvent.Set();
}

bool PackageDelivery::IsQueuedForInstall(RowTicket row) const {
    std::lock_guard guard(installLock);
    return std::any_of(installQueue.begin(), installQueue.end(), [row](const tag_InstallAPK_Param& record) { return record.row == row; });
}

bool PackageDelivery::InspectPackage(apkinspect::CDumpApk& dump, const std::string& path, PackageRow& row) {
    dump.apkPath = path;
    if (!dump.Inspect()) return false;
    row.path = path;
    row.label = dump.label;
    row.sizeText = dump.sizeText;
    row.versionName = dump.versionName;
    row.packageName = std::string(platform::TrimWhiteSpace(dump.packageName));
    if (!dump.iconFile.empty()) {
        row.icon = uitoolkit::ListIconFromFile(dump.iconFile);
        std::error_code error;
        std::filesystem::remove_all(std::filesystem::path(dump.iconFile).parent_path(), error);
    }
    return true;
}

void PackageDelivery::CancelScan() {
    std::lock_guard guard(scanLock_);
    if (scanApk_) scanApk_->Cancel();
}

unsigned PackageDelivery::FolderScanThread(std::uint64_t generation, const std::string& folder) {
    const auto stopped = [&] { return scanGeneration_ != generation || exitEvent.IsSet(); };
    apkinspect::CDumpApk dump;
    {
        std::lock_guard guard(scanLock_);
        scanApk_ = &dump;
    }
    struct Unregister {
        PackageDelivery* delivery;
        ~Unregister() {
            std::lock_guard guard(delivery->scanLock_);
            delivery->scanApk_ = nullptr;
        }
    } unregister{this};
    // The rows stay while the folder is read: a package already shown keeps its row (and its
    // check), and only the rows of files no longer there go at the end.
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (HasApkEnding(entry.path().filename()) && entry.is_regular_file(error)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::set<std::string> shown;
    for (const auto& file : files) {
        if (stopped()) return 0;
        PackageRow row;
        if (!InspectPackage(dump, file, row) || stopped()) continue;
        shown.insert(row.path);
        view_.ScanFound(generation, std::move(row));
    }
    view_.ScanEnded(generation, std::move(shown));
    return 0;
}

// Waits for work or the end; takes the queue's records in order, each left in the queue while
// it is worked on, and goes back to waiting once the queue is empty.
template <typename Record>
void PackageDelivery::RunQueue(platform::Event& event, std::mutex& lock, std::deque<Record>& queue, const QueueTexts& texts,
                               const std::function<void()>& on_empty, const std::function<void(const Record&)>& work) {
    for (;;) {
        if (platform::WaitForAny({&exitEvent, &event}, platform::kInfinite) == 0) {
            platform::OutputDebugString(texts.exit);
            return;
        }
        platform::OutputDebugString(texts.signal);
        while (!platform::WaitFor(exitEvent, kExitCheckMs)) {
            Record record;
            {
                // Reset under the lock: a record queued after the look sets the event again
                // (reset later, its wake-up would be lost and it would wait for the next one).
                std::lock_guard guard(lock);
                if (!queue.empty())
                    record = queue.front();
                else
                    event.Reset();
            }
            if (!record.row) {
                platform::OutputDebugString(texts.empty);
                if (on_empty) on_empty();
                break;
            }
            work(record);
            std::lock_guard guard(lock);
            if (!queue.empty()) queue.pop_front();
        }
    }
}

unsigned PackageDelivery::DumpApkThread() {
    const QueueTexts texts{"DumpApkThread Exist because window close\n", "Get signal to dump apk files by use aapt\n",
                           "No more apk need to be dump, just break out of loop!\n"};
    RunQueue<tag_DownloadedApk>(dumpEvent, dumpLock, dumpQueue, texts, {}, [this](const tag_DownloadedApk& record) {
        platform::OutputDebugString("Before DumpApk\n");
        PackageRow row;
        if (!InspectPackage(dumpApk_, record.path, row)) {
            platform::OutputDebugString("DumpApk " + record.path + " return false\n");
            return;
        }
        const std::string& package = row.packageName;
        std::error_code error;
        // Another app than the one clicked (the page or the reply was not the store's): it
        // never reaches the tablet, nor the downloaded list.
        if (!record.promisedPackage.empty() && package != record.promisedPackage) {
            platform::OutputDebugString("The download is " + package + ", not " + record.promisedPackage + " as the store said: it is deleted\n");
            std::filesystem::remove(record.path, error);
            view_.PackageRefused(record.row, package);
            return;
        }
        // The package names the file only when it is a package name: a crafted manifest
        // never leads outside the folder. The file stays in the folder it was downloaded to
        // (the page may have moved on to another one meanwhile).
        std::string renamed = record.path;
        if (devicelink::IsValidPackageName(package))
            renamed = (std::filesystem::path(record.path).parent_path() / (package + ".apk")).string();
        if (renamed != record.path) std::filesystem::rename(record.path, renamed, error);
        if (error) renamed = record.path;
        try {
            tasks_.SetTaskLocalPath(record.url, renamed);
        } catch (const CppSQLite3Exception& failure) {
            platform::OutputDebugString(std::string("SetTaskLocalPath: ") + failure.what() + "\n");
        }
        row.path = renamed;
        // Over plain HTTP nothing vouches that the bytes are what the server sent.
        view_.Prepared(record.row, std::move(row), platform::HasScheme(record.url, "http"));
        platform::OutputDebugString("DumpApk return true\n");
    });
    return 0;
}

unsigned PackageDelivery::InstallAPKThread() {
    const QueueTexts texts{"InstallAPKThread Exist because window close\n", "Get signal to install apk files\n",
                           "No more apk need to be installed, just break out of loop!\n"};
    const auto told_all = [this] { view_.InstallsDone(); };
    RunQueue<tag_InstallAPK_Param>(installEvent, installLock, installQueue, texts, told_all, [this](const tag_InstallAPK_Param& record) {
        if (devicelink::CountAdbInterfaces() != 1) {
            view_.NoTabletForInstall(record.row);
            return;
        }
        view_.InstallStarted(record.row);
        view_.InstallEnded(record.row, record.path, adb_.InstallApk(record.path));
    });
    return 0;
}

}  // namespace store
