#pragma once

#include <array>
#include <functional>
#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <random>
#include <string>

#include "download/DownloadFile.h"
#include "download/DownloadTask.h"
#include "platform/Waitable.h"
#include "platform/WorkerThread.h"
#include "store/CppSQLite3.h"

namespace uitoolkit {
struct CTreeListItem;
}

namespace store {

// What the store said of a package before it was downloaded (StoreAppInfo): its package name
// and size, empty and 0 when it did not say.
struct PackagePromise {
    std::string packageName;
    std::int64_t size = 0;
};

// One package download the user started from a store page.
struct tag_DownloadTask {
    std::string url;
    std::string name;
    std::string iconUrl;
    std::string localPath;
    std::string iconPath;
    std::int32_t apkType = 0;  // 0 game, 1 application
    PackagePromise promise;
    std::uint16_t id = 0;      // distinct among the live tasks
    uitoolkit::CTreeListItem* item = nullptr;  // the page's row; window thread only
    std::int64_t totalSize = 0;                // window thread only
    std::atomic<bool> announced{false};        // the page has its row: a worker may take it
    std::atomic<bool> stopRequested{false};    // paused or removed: its worker ends the transfer
    std::atomic<bool> finished{false};         // its package is complete: nothing left to pause
    bool onWorker = false;                     // a worker runs it (under the manager's list lock)
};
using DownloadTaskPtr = std::shared_ptr<tag_DownloadTask>;

// A task's write error (disk full, no right): the task is paused and can be resumed.
inline constexpr int DLN_WRITE_FAILED = 32;
// The server kept failing: the task is paused and can be resumed (retried) from the page.
inline constexpr int DLN_FAILED = 33;

// Where a task manager's notices go: the download page, or a headless watcher.
class CDownloadNotifyTarget {
public:
    virtual ~CDownloadNotifyTarget() = default;
    // Handled before it returns (DLN_ADDED, DLN_ICON_READY, DLN_FINISHED).
    virtual void SendNotice(std::uint16_t id, int code, std::int64_t value) = 0;
    // Handled later, in order (DLN_CONNECTED, DLN_TOTAL_SIZE, DLN_PROGRESS, DLN_SPEED, DLN_WRITE_FAILED,
    // DLN_FAILED).
    virtual void PostNotice(std::uint16_t id, int code, std::int64_t value) = 0;
    // "程序包已经存在，是否重新下载？" (strings 109, 231): true to download again.
    virtual bool AskDownloadAgain() = 0;
    // Called while Shutdown waits for the workers, on its thread: a target whose sends need
    // that thread handles them here.
    virtual void KeepDelivering() {}
};

// The package downloads the user started from the store pages: the task lists the four
// workers take from, and one row per task in "dlinfo.db" so unfinished downloads come back
// at the next start and finished ones are recognised.
//
// `listLock` guards the four lists and is held only for list work, never across a notice,
// the question or a transfer: no caller on the page's thread ever waits for a thread that
// waits for it. Tasks are shared, so a worker's task stays valid when a pause drops it.
class CDownloadTaskMan {
public:
    static constexpr int kWorkers = 4;
    static constexpr int kIconAttempts = 3;  // an icon that fails this often is done without
    static constexpr std::int64_t kMaxIconDownloadBytes = 4 << 20;  // a store icon is a small picture
    static constexpr const char* kTable = "t_dlInfo";
    // What the store promised of each task's package, beside the task rows (kept apart, so
    // the rows stay as other versions read them).
    static constexpr const char* kPromiseTable = "t_dlPromise";

    enum AddResult : int { kQueued = 0, kAlreadyQueued = 1, kDeclined = 3 };

    // Opens (or makes) the database at `db_path`; a broken file is kept aside as
    // "<name>.broken-<time>" and a new one made. A database that cannot be opened at all
    // leaves DatabaseError() set: downloads still run, nothing is remembered.
    explicit CDownloadTaskMan(const std::string& db_path, download::DownloadTimings timings = {});
    ~CDownloadTaskMan();
    CDownloadTaskMan(const CDownloadTaskMan&) = delete;
    CDownloadTaskMan& operator=(const CDownloadTaskMan&) = delete;

    int AddTask(const std::string& url, const std::string& name, const std::string& iconUrl, std::int32_t apkType, bool askIfExists,
                const PackagePromise& promise = {});
    // The most a package may be: a promised size with a margin (a store's size may be
    // rounded), else the downloads' fixed ceiling.
    static std::int64_t DownloadCeiling(const PackagePromise& promise);
    void PauseTask(std::uint16_t id);
    void ResumeTask(std::uint16_t id);
    void RemoveTask(std::uint16_t id);
    DownloadTaskPtr FindTask(std::uint16_t id);
    void PauseAll();
    void LoadUnfinishedTasks();
    void Shutdown();

    // The rows; each raises CppSQLite3Exception on a database failure.
    void RecordTask(const tag_DownloadTask& task);
    void DeleteTaskRow(const std::string& url);
    void SetTaskLocalPath(const std::string& url, const std::string& path);
    void MarkTaskDone(const std::string& url);
    bool TaskRowExists(const std::string& url);
    bool TaskFileExists(const std::string& url);

    void SetNotifyTarget(CDownloadNotifyTarget* target) { notifyWnd = target; }
    void SetDownloadDir(const std::string& dir);
    std::string DownloadDir() const;
    const std::string& DatabaseError() const { return databaseError_; }
    bool IsTaskPaused(const std::string& text);
    // Tasks waiting or running (paused ones do not count).
    std::size_t ActiveTaskCount();

private:
    // AddTask, and the queueing of a task read from its row (`record` false: the row stays as
    // it is, so a kill while loading cannot lose it).
    int QueueTask(const std::string& url, const std::string& name, const std::string& iconUrl, std::int32_t apkType, bool askIfExists,
                  const PackagePromise& promise, bool record);
    using TaskList = std::list<DownloadTaskPtr>;

    void OpenDatabase(const std::string& path);
    void WorkerLoop();
    int RunTask(const DownloadTaskPtr& task);
    bool FetchIcon(const DownloadTaskPtr& task);
    std::string LocalPathFor(const std::string& url, const std::string& dir);
    bool NameTakenByAnotherRow(const std::string& path, const std::string& url);
    std::uint16_t FreshId();  // under listLock
    static DownloadTaskPtr TakeById(TaskList& list, std::uint16_t id);
    static bool HasUrl(const TaskList& list, const std::string& url);
    void MoveToPaused(DownloadTaskPtr task);  // under listLock
    // Under listLock: a transfer of this URL still runs (its side file is locked), and a task
    // of this URL is queued, paused or running (it owns the URL's row).
    bool UrlHeldByWorker(const std::string& url) const;
    bool UrlLive(const std::string& url) const;
    DownloadTaskPtr TakeWaitingTask();  // under listLock
    void PutBack(DownloadTaskPtr task);       // under listLock
    void Post(std::uint16_t id, int code, std::int64_t value);
    void Send(std::uint16_t id, int code, std::int64_t value);
    // Runs a row operation where nobody above would catch its failure: it is written out.
    void GuardedRow(const char* what, const std::function<void()>& call);

    download::DownloadTimings timings_;
    std::array<std::unique_ptr<platform::WorkerThread>, kWorkers> workers;
    std::mutex listLock;
    platform::Event workEvent{true}, stopEvent{true};
    TaskList waitingTasks, pausedTasks, removedTasks, runningTasks;
    CppSQLite3DB db;
    std::string databaseError_;
    std::atomic<CDownloadNotifyTarget*> notifyWnd{nullptr};
    mutable std::mutex dirLock_;
    std::string downloadDir;
    std::atomic<bool> closed{false};
    std::minstd_rand ids_;
};

}  // namespace store
