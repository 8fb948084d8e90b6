// The four workers of CDownloadTaskMan: each takes the first announced waiting task and
// fetches its icon, then its package.
#include <cstdio>

#include "common/IconScaling.h"
#include "platform/Diagnostics.h"
#include "store/DownloadTaskMan.h"

namespace store {
namespace {

constexpr int kStopCheckMs = 2;

}  // namespace

bool CDownloadTaskMan::IsTaskPaused(const std::string& text) {
    if (text.empty()) return false;
    std::lock_guard guard(listLock);
    for (const auto& task : pausedTasks)
        if (task->url == text || task->iconUrl == text) return true;
    return false;
}

void CDownloadTaskMan::WorkerLoop() {
    for (;;) {
        if (platform::WaitForAny({&stopEvent, &workEvent}, platform::kInfinite) == 0) {
            platform::OutputDebugString("Exit download thread ##.\n");
            return;
        }
        for (;;) {
            if (platform::WaitFor(stopEvent, kStopCheckMs)) {
                platform::OutputDebugString("Exit download thread ###.\n");
                break;
            }
            DownloadTaskPtr task;
            {
                std::lock_guard guard(listLock);
                task = TakeWaitingTask();
                if (!task) {
                    workEvent.Reset();
                    break;
                }
            }
            RunTask(task);
        }
    }
}

// Only a task the page already shows (its row is made before any notice), and none whose URL
// a transfer still holds (a paused or removed one still ending): that one waits its turn
// instead of failing on the locked side file. It goes to the running list, on this worker.
DownloadTaskPtr CDownloadTaskMan::TakeWaitingTask() {
    for (auto at = waitingTasks.begin(); at != waitingTasks.end(); ++at) {
        if (!(*at)->announced || UrlHeldByWorker((*at)->url)) continue;
        DownloadTaskPtr task = *at;
        waitingTasks.erase(at);
        task->onWorker = true;
        runningTasks.push_back(task);
        return task;
    }
    return nullptr;
}

// The icon, scaled for the page. False when the task was paused or the manager stops; an
// icon that cannot be had is done without.
bool CDownloadTaskMan::FetchIcon(const DownloadTaskPtr& task) {
    // Only this task's own pause counts: another task with the same icon must not stop it.
    const auto stopped = [&] { return stopEvent.IsSet() || task->stopRequested; };
    if (task->iconUrl.empty()) {
        task->iconPath.clear();
        return !stopped();
    }
    download::DownloadTimings icon = timings_;
    icon.maxAttempts = kIconAttempts;
    icon.maxBytes = kMaxIconDownloadBytes;
    const std::string fetched = task->iconPath;
    const download::DownloadOutcome outcome = download::DownloadFile(task->iconUrl, fetched, stopped, {}, icon);
    if (stopped()) return false;
    task->iconPath = outcome == download::DownloadOutcome::Complete ? common::ScaleIconToTemp(fetched) : std::string();
    std::remove(fetched.c_str());
    download::RemovePartialDownload(task->iconUrl, fetched);
    return true;
}

int CDownloadTaskMan::RunTask(const DownloadTaskPtr& task) {
    int result = 0;
    if (FetchIcon(task)) {
        Send(task->id, download::DLN_ICON_READY, 0);
        const auto stopped = [&] { return stopEvent.IsSet() || task->stopRequested; };
        const auto notify = [&](int code, std::int64_t value) { Post(task->id, code, value); };
        download::DownloadTimings package = timings_;
        package.maxBytes = std::min(timings_.maxBytes, DownloadCeiling(task->promise));
        const download::DownloadOutcome outcome = download::DownloadFile(task->url, task->localPath, stopped, notify, package);
        switch (outcome) {
            case download::DownloadOutcome::Complete: {
                bool removed = false;
                {
                    std::lock_guard guard(listLock);
                    for (const auto& gone : removedTasks) removed = removed || gone == task;
                }
                // A removed task's row is not its own any more (the URL may be queued anew).
                if (removed) break;
                // The row is done before the page hears of it: the page's preparation may
                // rename the file and record the new path, which must stay the last word.
                GuardedRow("RunTask", [&] {
                    SetTaskLocalPath(task->url, task->localPath);
                    MarkTaskDone(task->url);
                });
                task->finished = true;
                Send(task->id, download::DLN_FINISHED, 0);
                result = 1;
                break;
            }
            case download::DownloadOutcome::WriteFailed:
            case download::DownloadOutcome::Failed:
            case download::DownloadOutcome::TooLarge: {
                // Paused, its side file as it was (none past the ceiling), the page told why.
                {
                    std::lock_guard guard(listLock);
                    if (auto running = TakeById(runningTasks, task->id)) MoveToPaused(std::move(running));
                }
                Post(task->id, outcome == download::DownloadOutcome::WriteFailed ? DLN_WRITE_FAILED : DLN_FAILED, 0);
                break;
            }
            case download::DownloadOutcome::Incomplete: break;
        }
    }
    bool drop_row = false;
    {
        std::lock_guard guard(listLock);
        task->onWorker = false;
        if (!TakeById(runningTasks, task->id)) {
            // Removed meanwhile: the row goes, unless a later task of the URL has it.
            if (TakeById(removedTasks, task->id)) drop_row = !UrlLive(task->url);
            // Paused (and perhaps resumed) meanwhile, yet finished: nothing is left to do.
            if (result == 1) {
                TakeById(pausedTasks, task->id);
                TakeById(waitingTasks, task->id);
            }
        }
    }
    if (drop_row && result != 1) download::RemovePartialDownload(task->url, task->localPath);  // removed before it finished
    if (drop_row) GuardedRow("RunTask", [&] { DeleteTaskRow(task->url); });
    workEvent.Set();  // a task that waited for this URL's transfer to end may go now
    return result;
}

}  // namespace store
