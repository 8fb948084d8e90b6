#pragma once

#include <QImage>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "apkinspect/DumpApk.h"
#include "devicelink/AdbClient.h"
#include "platform/Waitable.h"
#include "platform/WorkerThread.h"

namespace store {

class CDownloadTaskMan;

// A row of either list as the threads name it: rows may go meanwhile, so workers never keep
// a row itself; the window thread looks the ticket up and finds nothing once it is gone.
using RowTicket = std::uint64_t;

struct tag_InstallAPK_Param {
    RowTicket row = 0;  // tickets start at 1
    std::string path;
};

struct tag_DownloadedApk {
    RowTicket row = 0;
    std::string path;
    std::string url;
    std::string promisedPackage;  // the package name the store gave for it, if any
};

// A downloaded package as its row shows it.
struct PackageRow {
    std::string path, label, sizeText, versionName, packageName;
    QImage icon;
};

// What the delivery of downloaded packages tells its page. Every call comes from one of the
// delivery's threads; only InstallEnded and InstallsDone may wait for the page.
class PackageDeliveryView {
public:
    // A package the folder scan `generation` found, and that scan's end with every path shown.
    virtual void ScanFound(std::uint64_t generation, PackageRow package) = 0;
    virtual void ScanEnded(std::uint64_t generation, std::set<std::string> shown) = 0;
    // A finished download was inspected and named after its package; it goes into the install
    // queue once the page has shown it (QueueInstall). One fetched over plain HTTP may have
    // been swapped on the way: the user confirms what it is first.
    virtual void Prepared(RowTicket row, PackageRow package, bool over_plain_http) = 0;
    // A finished download is another package (`package`) than the store named for the app: it
    // was deleted and is not installed.
    virtual void PackageRefused(RowTicket row, const std::string& package) = 0;
    virtual void NoTabletForInstall(RowTicket row) = 0;
    virtual void InstallStarted(RowTicket row) = 0;
    virtual void InstallEnded(RowTicket row, const std::string& path, const devicelink::InstallResult& result) = 0;
    // The install queue ran empty.
    virtual void InstallsDone() = 0;

protected:
    ~PackageDeliveryView() = default;
};

// The downloads page's work without a window: the download folder's scan, the preparation of
// finished downloads (inspected, renamed after their package, recorded with their task) and
// their installs on the tablet one at a time, each on a thread of its own.
class PackageDelivery {
public:
    static constexpr int kScanStopMs = 800;
    static constexpr int kStopWaitMs = 2000;

    PackageDelivery(PackageDeliveryView& view, CDownloadTaskMan& tasks);
    ~PackageDelivery();
    PackageDelivery(const PackageDelivery&) = delete;
    PackageDelivery& operator=(const PackageDelivery&) = delete;

    // The preparation and install threads.
    void Start();
    void QueuePreparation(RowTicket row, const std::string& path, const std::string& url, const std::string& promised_package = {});
    void QueueInstall(RowTicket row, const std::string& path);
    bool IsQueuedForInstall(RowTicket row) const;
    bool InstallsPending() const;
    // Reads the folder's packages anew; a scan still running is given up first.
    void ScanFolder(const std::string& folder, const std::function<void()>& while_waiting = {});
    std::uint64_t ScanGeneration() const { return scanGeneration_; }
    // Ends every thread within a bound; `while_waiting` keeps the page's messages handled (a
    // thread may be sending to it).
    void Stop(const std::function<void()>& while_waiting = {});

    static bool InspectPackage(apkinspect::CDumpApk& dump, const std::string& path, PackageRow& row);

private:
    unsigned FolderScanThread(std::uint64_t generation, const std::string& folder);
    unsigned DumpApkThread();
    unsigned InstallAPKThread();
    struct QueueTexts {
        const char* exit;
        const char* signal;
        const char* empty;
    };
    template <typename Record>
    void RunQueue(platform::Event& event, std::mutex& lock, std::deque<Record>& queue, const QueueTexts& texts,
                  const std::function<void()>& on_empty, const std::function<void(const Record&)>& work);
    void CancelScan();

    PackageDeliveryView& view_;
    CDownloadTaskMan& tasks_;
    mutable std::mutex installLock;
    std::deque<tag_InstallAPK_Param> installQueue;
    std::mutex dumpLock;
    std::deque<tag_DownloadedApk> dumpQueue;
    platform::Event installEvent{true}, dumpEvent{true}, exitEvent{true};
    std::atomic<std::uint64_t> scanGeneration_{0};
    devicelink::CAdbClient adb_;
    apkinspect::CDumpApk dumpApk_;
    // The running scan's inspector (a cancel is for good: each scan makes its own).
    std::mutex scanLock_;
    apkinspect::CDumpApk* scanApk_ = nullptr;
    std::unique_ptr<platform::WorkerThread> installThread, dumpThread, scanThread;
};

}  // namespace store
