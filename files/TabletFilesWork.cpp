/*
 * Queues requests about the tablet and runs them one after another, in the order given, on a
 * single worker thread, so the caller never waits for the link. A request is a closure holding
 * copies of its arguments; its result goes back through the view, whose methods are called on the
 * worker's thread. Listings, transfers and the card search open a sync session of their own for
 * the job, while folder changes go through ops_. Listing numbers, the cancel flag and the stop
 * flags are how the caller's side reaches a job that is already running. Once Stop has begun,
 * later requests are dropped and no new report to the view is started.
 */
#include "files/TabletFilesWork.h"

#include "devicelink/SyncSession.h"
#include "files/StorageRoots.h"
#include "platform/FileIo.h"
#include "platform/StreamSocket.h"

namespace files {

// ops_ is built from tablet_ because the parameter has been moved from, so tablet_ must stay
// declared before ops_.
TabletFilesWork::TabletFilesWork(TabletAccess tablet, TabletFilesView& view)
    : tablet_(std::move(tablet)), ops_(tablet_.host, tablet_.serial, tablet_.features), view_(view) {
    // Started in the body, once the members are built, because Loop uses the lock and the queue at
    // once.
    thread_ = platform::WorkerThread::Start([this] { return Loop(); });
}

TabletFilesWork::~TabletFilesWork() { Stop([] {}); }

void TabletFilesWork::Enqueue(std::function<void()> job) {
    std::lock_guard guard(lock_);
    if (quit_) return;
    jobs_.push_back(std::move(job));
    wake_.notify_one();
}

unsigned TabletFilesWork::Loop() {
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock guard(lock_);
            // Quitting is tested before the queue, so jobs still waiting at that moment are not
            // run.
            wake_.wait(guard, [&] { return quit_ || !jobs_.empty(); });
            if (quit_) return 0;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        // Run without the lock, so that Enqueue, CancelTransfer and Stop can get in during a long
        // transfer.
        job();
    }
}

// Returns false without calling use when no socket opens or the work is quitting, so callers set
// their failure result beforehand.
bool TabletFilesWork::WithSession(const std::function<void(devicelink::SyncSession&)>& use) {
    platform::UniqueFd socket = tablet_.host.OpenSync(tablet_.serial);
    {
        // Testing quit_ and publishing the socket under one lock leaves no gap: either Stop finds
        // the number to shut, or this sees quit_.
        std::lock_guard guard(lock_);
        if (quit_ || !socket.Valid()) return false;
        session_socket_ = socket.Get();
    }
    devicelink::SyncSession session(std::move(socket), tablet_.features);
    use(session);
    // Forgotten before the session closes its socket, so Stop never shuts a number reused since.
    std::lock_guard guard(lock_);
    session_socket_ = -1;
    return true;
}

std::shared_ptr<std::atomic<bool>> TabletFilesWork::NewTransferCancel() {
    // A fresh flag per transfer, so a cancel meant for the last one cannot end the next.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    std::lock_guard guard(lock_);
    transfer_cancel_ = cancel;
    return cancel;
}

TransferCallbacks TabletFilesWork::CallbacksFor(const std::shared_ptr<std::atomic<bool>>& cancel) {
    TransferCallbacks callbacks;
    callbacks.progress = [this](const TransferProgress& progress) {
        if (!stopping_) view_.TransferProgressed(progress);
    };
    callbacks.conflict = [this](const std::string& target) { return stopping_ ? Conflict::Skip : view_.AskConflict(target); };
    // A bare pointer: the job's closure holds the shared flag and keeps it alive throughout the
    // transfer.
    callbacks.cancel = cancel.get();
    return callbacks;
}

std::uint64_t TabletFilesWork::List(const std::string& folder) {
    // A newer number makes older listings stale. If 5 is handed out while 4 runs, the next batch
    // of 4 is refused and its end is not reported; if 4 was still queued, it returns without
    // opening a session.
    const std::uint64_t number = ++listing_;
    Enqueue([this, folder, number] {
        if (listing_ != number) return;  // a newer one waits
        bool whole = false;
        std::vector<std::string> dropped;
        WithSession([&](devicelink::SyncSession& session) {
            whole = session.List(folder, [&](std::vector<devicelink::RemoteEntry>&& batch) {
                if (listing_ != number || stopping_) return false;
                view_.ListingBatch(number, std::move(batch));
                return true;
            });
            dropped = session.DroppedNames();
        });
        if (listing_ == number && !stopping_) view_.ListingEnded(number, whole, dropped);
    });
    return number;
}

void TabletFilesWork::Pull(const std::string& folder, const std::vector<devicelink::RemoteEntry>& entries, const std::string& pc_folder) {
    auto cancel = NewTransferCancel();
    Enqueue([this, folder, entries, pc_folder, cancel] {
        TransferReport report;
        // Stands as the result if the session never opens.
        report.failure = TransferFailure::LinkBroke;
        WithSession([&](devicelink::SyncSession& session) { report = PullToPc(session, folder, entries, pc_folder, CallbacksFor(cancel)); });
        if (!stopping_) view_.TransferEnded(TransferKind::Pull, report);
    });
}

void TabletFilesWork::Push(const std::vector<std::string>& pc_paths, const std::string& folder) {
    auto cancel = NewTransferCancel();
    Enqueue([this, pc_paths, folder, cancel] {
        TransferReport report;
        report.failure = TransferFailure::LinkBroke;
        const auto make_folder = [this](const std::string& path) { return ops_.MakeFolder(path).done; };
        WithSession([&](devicelink::SyncSession& session) { report = PushToTablet(session, pc_paths, folder, make_folder, CallbacksFor(cancel)); });
        if (!stopping_) view_.TransferEnded(TransferKind::Push, report);
    });
}

void TabletFilesWork::Open(const std::string& folder, const devicelink::RemoteEntry& entry, const std::string& pc_folder) {
    auto cancel = NewTransferCancel();
    Enqueue([this, folder, entry, pc_folder, cancel] {
        TransferReport report;
        // Reported with pc_folder when no folder could be created there; once one exists, the
        // report is reset so that this path does not linger in it.
        report.failure = TransferFailure::PcFailed;
        report.path = pc_folder;
        // A folder of its own each time: a file opened before may still be open in its program.
        if (const std::string own = platform::CreateUniqueFolder(pc_folder, kOpenCopyPrefix); !own.empty()) {
            report = {};
            report.failure = TransferFailure::LinkBroke;
            WithSession([&](devicelink::SyncSession& session) { report = PullToPc(session, folder, {entry}, own, CallbacksFor(cancel)); });
        }
        if (!stopping_) view_.TransferEnded(TransferKind::Open, report);
    });
}

void TabletFilesWork::MakeFolder(const std::string& path) {
    Enqueue([this, path] {
        // No session socket is involved here, so Stop has nothing to shut and waits for the change
        // to finish.
        const ShellOutcome outcome = ops_.MakeFolder(path);
        if (!stopping_) view_.ChangeEnded(outcome);
    });
}

void TabletFilesWork::Rename(const std::string& from, const std::string& to) {
    Enqueue([this, from, to] {
        const ShellOutcome outcome = ops_.Rename(from, to);
        if (!stopping_) view_.ChangeEnded(outcome);
    });
}

void TabletFilesWork::Delete(const std::vector<std::string>& paths) {
    Enqueue([this, paths] {
        const ShellOutcome outcome = ops_.Delete(paths);
        if (!stopping_) view_.ChangeEnded(outcome);
    });
}

void TabletFilesWork::FindCard() {
    Enqueue([this] {
        std::optional<std::string> folder;
        // Stays empty both when no session opens and when the search finds nothing; the view
        // cannot tell these apart.
        WithSession([&](devicelink::SyncSession& session) { folder = FindSdCard(session); });
        if (!stopping_) view_.CardFound(folder);
    });
}

void TabletFilesWork::CancelTransfer() {
    std::lock_guard guard(lock_);
    if (transfer_cancel_) *transfer_cancel_ = true;
}

// Must not be called from a job, which would then wait for its own thread. while_waiting runs on
// the calling thread between the short joins, so the caller can keep serving whatever the last job
// may be waiting for.
void TabletFilesWork::Stop(const std::function<void()>& while_waiting) {
    {
        std::lock_guard guard(lock_);
        stopping_ = true;
        quit_ = true;
        jobs_.clear();
        if (transfer_cancel_) *transfer_cancel_ = true;
        if (session_socket_ >= 0) platform::ShutdownSocket(session_socket_);  // a silent tablet would hold the job
        wake_.notify_one();
    }
    ++listing_;
    // A second call, such as the destructor's after an earlier Stop, ends here.
    if (!thread_) return;
    while (!thread_->JoinFor(10)) while_waiting();
    thread_.reset();
}

}  // namespace files
