#include "store/DownloadTaskMan.h"

#include <chrono>

#include "common/AppValues.h"
#include "download/DownloadFile.h"
#include "platform/Diagnostics.h"
#include "platform/FileIo.h"

namespace store {
namespace {

constexpr int kJoinSliceMs = 10;
constexpr std::uint32_t kIdCount = 32768;

}  // namespace

CDownloadTaskMan::CDownloadTaskMan(const std::string& db_path, download::DownloadTimings timings)
    : timings_(timings), ids_(static_cast<std::uint32_t>(std::chrono::steady_clock::now().time_since_epoch().count())) {
    OpenDatabase(db_path);
    for (auto& worker : workers) worker = platform::WorkerThread::Start([this] {
        WorkerLoop();
        return 0u;
    });
}

CDownloadTaskMan::~CDownloadTaskMan() { Shutdown(); }

void CDownloadTaskMan::SetDownloadDir(const std::string& dir) {
    std::lock_guard guard(dirLock_);
    downloadDir = dir;
    // LocalPathFor appends the file name directly and relies on this slash; an empty directory
    // stays empty.
    if (!downloadDir.empty() && downloadDir.back() != '/') downloadDir += '/';
}

std::string CDownloadTaskMan::DownloadDir() const {
    std::lock_guard guard(dirLock_);
    return downloadDir;
}

// The caller holds listLock. The returned pointer keeps the task alive once it has left the list;
// an unknown id gives null.
DownloadTaskPtr CDownloadTaskMan::TakeById(TaskList& list, std::uint16_t id) {
    for (auto at = list.begin(); at != list.end(); ++at)
        if ((*at)->id == id) {
            DownloadTaskPtr task = *at;
            list.erase(at);
            return task;
        }
    return nullptr;
}

bool CDownloadTaskMan::HasUrl(const TaskList& list, const std::string& url) {
    for (const auto& task : list)
        if (task->url == url) return true;
    return false;
}

// The caller holds listLock. Removed tasks count as users of their id too, since their transfer
// may still be running.
std::uint16_t CDownloadTaskMan::FreshId() {
    auto used = [this](std::uint16_t id) {
        for (const TaskList* list : {&waitingTasks, &pausedTasks, &removedTasks, &runningTasks})
            for (const auto& task : *list)
                if (task->id == id) return true;
        return false;
    };
    // A random start, then the next free one: always ends while fewer than 32768 tasks live.
    const std::uint32_t start = ids_() % kIdCount;
    // Ids stay within 0 to 32767: a start of 32766 tries 32766, 32767, 0, 1 and so on.
    for (std::uint32_t step = 0; step < kIdCount; ++step) {
        const auto id = static_cast<std::uint16_t>((start + step) % kIdCount);
        if (!used(id)) return id;
    }
    return static_cast<std::uint16_t>(start);
}

// The package's own name in the download folder, unless another URL holds that name (a live
// task, a row, or a file no row of this URL claims): then the name with this URL's tag.
std::string CDownloadTaskMan::LocalPathFor(const std::string& url, const std::string& dir) {
    const std::string name = download::DownloadFileName(url);
    const std::string plain = dir + name;
    bool taken = false;
    try {
        const bool own_row = db.ExecuteScalar("select count(*) from t_dlInfo where LocalPath=? and APKURL=?", {plain, url}) >= 1;
        taken = NameTakenByAnotherRow(plain, url) || (platform::PathExists(plain) && !own_row);
    } catch (const CppSQLite3Exception&) {
        taken = platform::PathExists(plain);
    }
    if (!taken) {
        std::lock_guard guard(listLock);
        for (const TaskList* list : {&waitingTasks, &pausedTasks, &removedTasks, &runningTasks})
            for (const auto& task : *list)
                if (task->localPath == plain && task->url != url) taken = true;
    }
    return taken ? dir + download::TaggedFileName(name, url) : plain;
}

int CDownloadTaskMan::AddTask(const std::string& url, const std::string& name, const std::string& iconUrl, std::int32_t apkType,
                              bool askIfExists, const PackagePromise& promise) {
    return QueueTask(url, name, iconUrl, apkType, askIfExists, promise, true);
}

std::int64_t CDownloadTaskMan::DownloadCeiling(const PackagePromise& promise) {
    constexpr std::int64_t kSlackBytes = 64 * 1024;
    if (promise.size <= 0 || promise.size >= download::kMaxDownloadBytes) return download::kMaxDownloadBytes;
    return std::min(download::kMaxDownloadBytes, promise.size + promise.size / 100 + kSlackBytes);
}

int CDownloadTaskMan::QueueTask(const std::string& url, const std::string& name, const std::string& iconUrl, std::int32_t apkType,
                                bool askIfExists, const PackagePromise& promise, bool record) {
    {
        std::lock_guard guard(listLock);
        if (HasUrl(waitingTasks, url) || HasUrl(runningTasks, url)) return kAlreadyQueued;
    }
    if (askIfExists) {
        bool exists = false;
        GuardedRow("AddTask", [&] { exists = TaskRowExists(url) && TaskFileExists(url); });
        CDownloadNotifyTarget* target = notifyWnd;
        if (exists && target && !target->AskDownloadAgain()) return kDeclined;
    }
    auto task = std::make_shared<tag_DownloadTask>();
    task->url = url;
    task->name = name;
    task->iconUrl = iconUrl;
    task->apkType = apkType;
    task->promise = promise;
    task->localPath = LocalPathFor(url, DownloadDir());
    {
        // Checked again: the question lets other calls in.
        std::lock_guard guard(listLock);
        if (HasUrl(waitingTasks, url) || HasUrl(runningTasks, url)) return kAlreadyQueued;
        task->id = FreshId();
        task->iconPath = common::App().TempDir + "/" + std::to_string(task->id) + "-" + download::DownloadFileName(iconUrl);
        waitingTasks.push_back(task);
    }
    if (record) GuardedRow("RecordTask", [&] { RecordTask(*task); });
    Send(task->id, download::DLN_ADDED, 0);
    task->announced = true;
    workEvent.Set();
    return kQueued;
}

// The caller holds listLock. One paused task per URL is kept: if there is one already, the
// newcomer is dropped.
void CDownloadTaskMan::MoveToPaused(DownloadTaskPtr task) {
    if (!HasUrl(pausedTasks, task->url)) pausedTasks.push_back(std::move(task));
}

// The caller holds listLock. A task whose URL is waiting or running again is dropped in favour of
// the one already there.
void CDownloadTaskMan::PutBack(DownloadTaskPtr task) {
    if (HasUrl(waitingTasks, task->url) || HasUrl(runningTasks, task->url)) return;
    waitingTasks.push_back(std::move(task));
    workEvent.Set();
}

void CDownloadTaskMan::PauseTask(std::uint16_t id) {
    std::lock_guard guard(listLock);
    if (auto task = TakeById(waitingTasks, id)) MoveToPaused(std::move(task));
    // Its worker notices at its next check and ends the transfer; the side file stays.
    if (auto task = TakeById(runningTasks, id)) {
        task->stopRequested = true;
        MoveToPaused(std::move(task));
    }
}

void CDownloadTaskMan::ResumeTask(std::uint16_t id) {
    std::lock_guard guard(listLock);
    if (auto task = TakeById(pausedTasks, id)) {
        // A worker still ending its paused transfer keeps it until it lets go (see TakeWaitingTask).
        task->stopRequested = false;
        PutBack(std::move(task));
    } else {
        platform::OutputDebugString("Invalid download task.\n");
    }
}

void CDownloadTaskMan::RemoveTask(std::uint16_t id) {
    DownloadTaskPtr gone;
    {
        std::lock_guard guard(listLock);
        gone = TakeById(waitingTasks, id);
        if (!gone) gone = TakeById(pausedTasks, id);
        // A running transfer goes on, and so does one paused that its worker has not let go
        // yet: the worker deletes the row when it is done with it (unless the URL was queued
        // anew meanwhile: that task waits for the transfer to end), and what an unfinished one
        // fetched.
        if (!gone) {
            if (auto running = TakeById(runningTasks, id)) removedTasks.push_back(std::move(running));
        } else if (gone->onWorker) {
            removedTasks.push_back(std::move(gone));
        }
        if (gone && UrlLive(gone->url)) gone.reset();  // the URL queued again keeps its files and row
    }
    if (!gone) return;
    // A task removed before it finished leaves nothing: what it had fetched goes with it.
    download::RemovePartialDownload(gone->url, gone->localPath);
    GuardedRow("RemoveTask", [&] { DeleteTaskRow(gone->url); });
}

std::size_t CDownloadTaskMan::ActiveTaskCount() {
    std::lock_guard guard(listLock);
    // Paused tasks do not count, so they alone do not make HasPendingWork true.
    return waitingTasks.size() + runningTasks.size();
}

DownloadTaskPtr CDownloadTaskMan::FindTask(std::uint16_t id) {
    std::lock_guard guard(listLock);
    // Removed tasks are not searched, even while their transfer goes on.
    for (const TaskList* list : {&runningTasks, &waitingTasks, &pausedTasks})
        for (const auto& task : *list)
            if (task->id == id) return task;
    return nullptr;
}

void CDownloadTaskMan::PauseAll() {
    std::lock_guard guard(listLock);
    for (TaskList* list : {&waitingTasks, &runningTasks}) {
        for (auto& task : *list) {
            // A waiting task can also be on a worker, when it was resumed before that worker let
            // go of it; the flag therefore follows onWorker and not the list.
            task->stopRequested = task->onWorker;
            MoveToPaused(std::move(task));
        }
        // The loop moved every pointer out; the null entries left behind would break the next
        // search of the list.
        list->clear();
    }
}

// Searches all four lists, because a paused or removed task may still have a transfer running.
bool CDownloadTaskMan::UrlHeldByWorker(const std::string& url) const {
    for (const TaskList* list : {&waitingTasks, &pausedTasks, &removedTasks, &runningTasks})
        for (const auto& task : *list)
            if (task->onWorker && task->url == url) return true;
    return false;
}

// Leaves removedTasks out: Shutdown asks this about removed tasks, which would otherwise always
// find themselves.
bool CDownloadTaskMan::UrlLive(const std::string& url) const {
    return HasUrl(waitingTasks, url) || HasUrl(pausedTasks, url) || HasUrl(runningTasks, url);
}

void CDownloadTaskMan::Shutdown() {
    // The first call does the work; a later one, such as the destructor's after an explicit
    // Shutdown, returns at once.
    if (closed.exchange(true)) return;
    // Empties the waiting list before the stop event is set, so a worker ending its transfer finds
    // no queued task there.
    PauseAll();
    stopEvent.Set();
    for (auto& worker : workers) {
        if (!worker) continue;
        // A worker may be waiting for this thread to take a notice: keep delivering.
        while (!worker->JoinFor(kJoinSliceMs))
            if (CDownloadNotifyTarget* target = notifyWnd) target->KeepDelivering();
        worker.reset();
    }
    // URLs are collected under the lock and their rows deleted after it is released.
    std::vector<std::string> gone;
    {
        std::lock_guard guard(listLock);
        // Paused rows keep status 0 for the next start; a removed task's row goes unless a
        // later task of the same URL has it.
        for (const auto& task : removedTasks)
            if (!UrlLive(task->url)) gone.push_back(task->url);
        pausedTasks.clear();
        removedTasks.clear();
    }
    for (const auto& url : gone) GuardedRow("Shutdown", [&] { DeleteTaskRow(url); });
    // Closed only after the workers have ended and the removed rows are deleted.
    GuardedRow("Shutdown", [&] { db.Close(); });
}

void CDownloadTaskMan::Post(std::uint16_t id, int code, std::int64_t value) {
    // With no target set, the notice is dropped.
    if (CDownloadNotifyTarget* target = notifyWnd) target->PostNotice(id, code, value);
}

void CDownloadTaskMan::Send(std::uint16_t id, int code, std::int64_t value) {
    if (CDownloadNotifyTarget* target = notifyWnd) target->SendNotice(id, code, value);
}

}  // namespace store
