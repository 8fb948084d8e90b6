#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devicelink/AdbHost.h"
#include "files/FileTransferJob.h"
#include "files/TabletFileOps.h"
#include "platform/WorkerThread.h"

namespace files {

// The tablet a file window works on.
struct TabletAccess {
    devicelink::AdbHostClient host;
    std::string serial, features;
};

enum class TransferKind { Pull, Push, Open };

// The folders Open pulls into begin so ("open-XXXXXX").
inline constexpr const char* kOpenCopyPrefix = "open-";

// What the work tells its window. Every call comes from the work's thread and, but for a
// listing's batches, returns once the window has taken it, so the calls keep their order.
class TabletFilesView {
public:
    // Entries of listing `listing` as they come (this one call may return before the window
    // has taken them, so the listing reads on meanwhile), then its end: whole or not, and the
    // names that name no entry (left out).
    virtual void ListingBatch(std::uint64_t listing, std::vector<devicelink::RemoteEntry>&& entries) = 0;
    virtual void ListingEnded(std::uint64_t listing, bool whole, const std::vector<std::string>& dropped) = 0;
    virtual void TransferProgressed(const TransferProgress& progress) = 0;
    virtual Conflict AskConflict(const std::string& target) = 0;
    // A transfer's end; an Open's file is its report's only moved path.
    virtual void TransferEnded(TransferKind kind, const TransferReport& report) = 0;
    // A new folder, rename or delete ended.
    virtual void ChangeEnded(const ShellOutcome& outcome) = 0;
    // The card's folder, or nothing for no card (or no answer).
    virtual void CardFound(const std::optional<std::string>& folder) = 0;

protected:
    ~TabletFilesView() = default;
};

// The file window's work on the tablet, one job after another on a thread of its own, each job
// on a sync connection of its own. A listing asked while another runs ends the older one.
class TabletFilesWork {
public:
    TabletFilesWork(TabletAccess tablet, TabletFilesView& view);
    ~TabletFilesWork();  // stops without handling messages: Stop first when the view is a window
    TabletFilesWork(const TabletFilesWork&) = delete;
    TabletFilesWork& operator=(const TabletFilesWork&) = delete;

    // Returns the listing's number, which its reports carry.
    std::uint64_t List(const std::string& folder);
    void Pull(const std::string& folder, const std::vector<devicelink::RemoteEntry>& entries, const std::string& pc_folder);
    void Push(const std::vector<std::string>& pc_paths, const std::string& folder);
    // The file pulled into a new private folder inside `pc_folder`, for the PC's program.
    void Open(const std::string& folder, const devicelink::RemoteEntry& entry, const std::string& pc_folder);
    void MakeFolder(const std::string& path);
    void Rename(const std::string& from, const std::string& to);
    void Delete(const std::vector<std::string>& paths);
    void FindCard();
    // Ends the running transfer (a pull keeps no half file, a push leaves none on the tablet).
    void CancelTransfer();
    // Ends what runs, drops what waits and ends the thread; `while_waiting` keeps the view's
    // messages handled meanwhile (the thread may be waiting for the view). Nothing is
    // reported after it returns.
    void Stop(const std::function<void()>& while_waiting);

private:
    void Enqueue(std::function<void()> job);
    unsigned Loop();
    // Runs `use` on a sync connection of its own, which Stop can end at once meanwhile; false
    // (and `use` not run) when the tablet refused it or the work is stopping.
    bool WithSession(const std::function<void(devicelink::SyncSession&)>& use);
    TransferCallbacks CallbacksFor(const std::shared_ptr<std::atomic<bool>>& cancel);
    std::shared_ptr<std::atomic<bool>> NewTransferCancel();

    TabletAccess tablet_;
    TabletFileOps ops_;
    TabletFilesView& view_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::function<void()>> jobs_;                // guarded by lock_
    std::shared_ptr<std::atomic<bool>> transfer_cancel_;  // the newest transfer's; guarded by lock_
    int session_socket_ = -1;                               // the running job's; guarded by lock_
    bool quit_ = false;                                     // guarded by lock_
    std::atomic<bool> stopping_{false};
    std::atomic<std::uint64_t> listing_{0};
    std::unique_ptr<platform::WorkerThread> thread_;
};

}  // namespace files
