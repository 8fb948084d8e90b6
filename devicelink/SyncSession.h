#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UniqueFd.h"

namespace devicelink {

// What the sync protocol says of a path or a folder's entry: its mode (st_mode: the kind in
// S_IFMT and the permission bits; 0 for nothing there), size and modification time.
struct RemoteEntry {
    std::string name;  // a folder's entry: its name; a STAT: empty
    std::uint32_t mode = 0;
    std::uint64_t size = 0;
    std::int64_t mtime = 0;  // seconds since 1970

    bool Exists() const { return mode != 0; }
    bool IsFolder() const { return (mode & 0170000) == 0040000; }
    bool IsFile() const { return (mode & 0170000) == 0100000; }
    bool IsLink() const { return (mode & 0170000) == 0120000; }
};

// How a transfer ended.
enum class SyncEnd {
    Done,
    Refused,      // the tablet said FAIL (its reason in `message`): the session goes on
    Broken,       // the link broke, went silent or spoke no sync: the session is over
    Cancelled,    // the caller's cancel: the session is over (a push leaves nothing behind)
    LocalFailed,  // the PC side could not be read or written: the session is over
};

struct SyncResult {
    SyncEnd end = SyncEnd::Broken;
    std::string message;
    std::uint64_t bytes = 0;  // moved before the end
};

// One connection in the adb sync protocol ("sync:", SYNC.TXT): listing, STAT, RECV and SEND,
// any number of them one after another; the v2 forms (STA2, LIS2) where the tablet's features
// offer them (stat_v2, ls_v2), for sizes past 4 GiB and 64-bit times. Every wait is bounded
// by the silence the tablet may keep between two pieces. A tablet's reply is taken only within
// the protocol's bounds (a chunk of at most 64 KiB, a name of at most 1024 bytes); anything
// else ends the session. Not for two threads at once.
class SyncSession {
public:
    static constexpr std::size_t kMaxChunk = 64 * 1024;
    static constexpr std::size_t kMaxPath = 1024;
    static constexpr int kSilenceMs = 15000;
    // Entries handed to a listing's caller at a time.
    static constexpr std::size_t kListBatch = 512;

    // `socket`: a connection already switched to "sync:" (AdbHostClient::OpenSync).
    SyncSession(platform::UniqueFd socket, std::string_view features, int silence_ms = kSilenceMs);
    ~SyncSession();  // QUIT, when the session is still whole
    SyncSession(const SyncSession&) = delete;
    SyncSession& operator=(const SyncSession&) = delete;

    bool Usable() const { return socket_.Valid(); }
    bool UsesV2Stat() const { return stat_v2_; }
    bool UsesV2List() const { return ls_v2_; }
    const std::vector<std::string>& DroppedNames() const { return dropped_; }

    // What is at `path` (not following a final link); nothing when the session broke or the
    // path cannot be sent (empty, too long, a NUL).
    std::optional<RemoteEntry> Stat(const std::string& path);
    // The entries of a folder ("." and ".." left out), handed over in batches as they come;
    // `batch` returning false stops the listing (and the session). False when the session
    // broke or was stopped. A name that is no name of one entry (a '/' or a NUL in it) is
    // never handed over: it goes to DroppedNames(), shown with '?' for those bytes.
    bool List(const std::string& folder, const std::function<bool(std::vector<RemoteEntry>&&)>& batch);
    // The file at `remote`, handed to `sink` piece by piece (false from it: LocalFailed);
    // `cancel` is looked at between pieces.
    SyncResult Pull(const std::string& remote, const std::function<bool(std::string_view)>& sink, const std::atomic<bool>* cancel = nullptr);
    // Writes a file at `remote` with `mode` (permission bits) and `mtime` from what `source`
    // gives (nothing: a read error, LocalFailed; an empty piece: the end). A cancelled or broken
    // push ends the connection before DONE, so the tablet keeps nothing of it.
    SyncResult Push(const std::string& remote, std::uint32_t mode, std::int64_t mtime,
                    const std::function<std::optional<std::string>()>& source, const std::atomic<bool>* cancel = nullptr);
    // The same without waiting for the tablet's word on the file (Done: all of it went): files
    // follow each other without a round trip each, and TakeAcknowledgement reads the words in
    // the order the files went. A refusal while sending is read at once.
    SyncResult SendFile(const std::string& remote, std::uint32_t mode, std::int64_t mtime,
                        const std::function<std::optional<std::string>()>& source, const std::atomic<bool>* cancel = nullptr);
    // The tablet's word on the oldest file sent and not yet acknowledged (its bytes are 0); with
    // `wait` false, nothing while it has not come. Nothing when no file waits for one. Stat,
    // List and Pull refuse while a word is still to be taken (it would come in their reply).
    std::optional<SyncResult> TakeAcknowledgement(bool wait);
    std::size_t Unacknowledged() const { return unacknowledged_; }

private:
    bool SendRequest(std::string_view id, std::string_view argument);
    // The next `size` bytes, valid until the next receive; nothing when they did not come.
    std::optional<std::string_view> ReceiveView(std::size_t size);
    std::optional<std::string> Receive(std::size_t size);
    void Break();
    SyncResult Ended(SyncEnd end, std::uint64_t bytes, std::string message = {});

    platform::UniqueFd socket_;
    // What came from the tablet and is not taken yet: replies are read in large pieces, not one
    // call per field.
    std::vector<char> inbox_;
    std::size_t taken_ = 0, held_ = 0;  // inbox_[taken_, held_) is not taken yet
    std::vector<std::string> dropped_;
    std::size_t unacknowledged_ = 0;
    bool stat_v2_ = false, ls_v2_ = false;
    int silence_ms_;
};

// Whether a path can travel in a sync request: not empty, at most kMaxPath bytes, no NUL.
bool IsSendablePath(std::string_view path);
// Whether a name is the name of one entry of a folder: not empty, no '/' or NUL, not "." or "..".
bool IsEntryName(std::string_view name);

}  // namespace devicelink
