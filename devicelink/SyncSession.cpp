/*
 * Speaks the adb sync protocol over one socket, with requests and replies made of a four-byte id
 * and little-endian fields. SendRequest writes a request, and replies come through ReceiveView,
 * which reads ahead into a shared buffer and hands out exactly the bytes asked for. Replies carry
 * nothing that ties them to a request, so they must be consumed completely and in order; where
 * that is no longer possible, Break closes the socket and later requests fail. SendFile may run
 * ahead of the tablet's answers, and unacknowledged_ counts those that TakeAcknowledgement still
 * has to read.
 */
#include "devicelink/SyncSession.h"

#include "devicelink/AdbHost.h"
#include "platform/StreamSocket.h"

namespace devicelink {
namespace {

constexpr std::size_t kHeader = 8;
// A v1 entry after its id: mode, size, time, name length.
constexpr std::size_t kDentV1 = 16;
// A v2 record after its id: error, dev, ino, mode, nlink, uid, gid, size, atime, mtime, ctime.
constexpr std::size_t kStatV2 = 68;
constexpr std::size_t kMaxFailText = 1024;

// Lowest byte first, whatever the PC's own byte order: 1000 (0x3E8) becomes E8 03 00 00.
std::string Word(std::uint32_t value) {
    std::string word(4, '\0');
    for (int i = 0; i < 4; ++i) word[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return word;
}

// Starts at the highest byte and shifts down to the lowest. The cast to unsigned char keeps bytes
// of 0x80 and above from being sign-extended. The caller must make sure that at + size lies within
// `bytes`.
std::uint64_t ReadLittleEndian(std::string_view bytes, std::size_t at, int size) {
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

std::uint32_t Word32(std::string_view bytes, std::size_t at) { return static_cast<std::uint32_t>(ReadLittleEndian(bytes, at, 4)); }

// The v2 record's error, mode, size and mtime.
RemoteEntry FromStatV2(std::string_view record) {
    RemoteEntry entry;
    // The entry returned still has mode 0, so Exists() is false.
    if (Word32(record, 0) != 0) return entry;  // the tablet could not look at it
    // Error (4), dev (8) and ino (8) put the mode at 20; nlink, uid and gid (4 each) put the size
    // at 36; size and atime (8 each) put mtime at 52.
    entry.mode = Word32(record, 20);
    entry.size = ReadLittleEndian(record, 36, 8);
    entry.mtime = static_cast<std::int64_t>(ReadLittleEndian(record, 52, 8));
    return entry;
}

}  // namespace

bool IsEntryName(std::string_view name) {
    // The explicit length 2 keeps the NUL in the search set; a plain literal would end before it.
    return !name.empty() && name != "." && name != ".." && name.find_first_of(std::string_view("/\0", 2)) == std::string_view::npos;
}

bool IsSendablePath(std::string_view path) {
    return !path.empty() && path.size() <= SyncSession::kMaxPath && path.find('\0') == std::string_view::npos;
}

SyncSession::SyncSession(platform::UniqueFd socket, std::string_view features, int silence_ms)
    : socket_(std::move(socket)), stat_v2_(HasAdbFeature(features, "stat_v2")), ls_v2_(HasAdbFeature(features, "ls_v2")),
      silence_ms_(silence_ms) {}

SyncSession::~SyncSession() {
    if (Usable()) SendRequest("QUIT", "");
}

// False when the tablet no longer reads: what it said before going may still be there to read.
bool SyncSession::SendRequest(std::string_view id, std::string_view argument) {
    // A failed send does not call Break here, which lets SendFile still read the tablet's last
    // reply.
    return Usable() && platform::SendAll(socket_.Get(), std::string(id) + Word(static_cast<std::uint32_t>(argument.size())) + std::string(argument));
}

// Returns a copy, so List can go on using an entry's head after receiving its name.
std::optional<std::string> SyncSession::Receive(std::size_t size) {
    const auto view = ReceiveView(size);
    if (!view) return std::nullopt;
    return std::string(*view);
}

// A size of 0 gives an empty view without reading, as for a FAIL with no text. Otherwise the view
// points into inbox_, which the next call may shift or reallocate.
std::optional<std::string_view> SyncSession::ReceiveView(std::size_t size) {
    constexpr std::size_t kReadAhead = 256 * 1024;
    if (!Usable()) return std::nullopt;
    if (held_ - taken_ < size) {
        // What is left moves to the front; the buffer grows only for a piece larger than it.
        std::copy(inbox_.begin() + static_cast<std::ptrdiff_t>(taken_), inbox_.begin() + static_cast<std::ptrdiff_t>(held_), inbox_.begin());
        held_ -= taken_;
        taken_ = 0;
        if (inbox_.size() < std::max(kReadAhead, size)) inbox_.resize(std::max(kReadAhead, size));
        while (held_ < size) {
            // Asks for as much as the buffer can hold, not just `size`: if 4104 bytes arrive for
            // an 8-byte header, 4096 wait for the next calls. The deadline is made anew for each
            // read, so it bounds one silence and not the whole transfer.
            const std::size_t got =
                platform::ReceiveDeadline(silence_ms_, silence_ms_).Receive(socket_.Get(), inbox_.data() + held_, inbox_.size() - held_);
            if (got == 0) {
                Break();
                return std::nullopt;
            }
            held_ += got;
        }
    }
    const std::string_view bytes(inbox_.data() + taken_, size);
    taken_ += size;
    return bytes;
}

// Also forgets the buffered bytes, which belong to a conversation that is over.
void SyncSession::Break() {
    socket_.Reset();
    taken_ = held_ = 0;
}

SyncResult SyncSession::Ended(SyncEnd end, std::uint64_t bytes, std::string message) {
    // Except after Done, unread data may remain on the link, and the next request would take it
    // for its own reply.
    if (end != SyncEnd::Done) Break();
    return {end, std::move(message), bytes};
}

std::optional<RemoteEntry> SyncSession::Stat(const std::string& path) {
    // A pending word on a sent file would arrive first and be read as this reply.
    if (!IsSendablePath(path) || unacknowledged_ > 0) return std::nullopt;
    if (stat_v2_) {
        if (!SendRequest("LST2", path)) return std::nullopt;
        // The reply has a fixed size and no length field: 4 + 68 = 72 bytes here, 4 + 12 = 16 in
        // the older form below.
        const auto reply = Receive(4 + kStatV2);
        if (reply && reply->compare(0, 4, "LST2") == 0) return FromStatV2(std::string_view(*reply).substr(4));
        Break();
        return std::nullopt;
    }
    if (!SendRequest("STAT", path)) return std::nullopt;
    const auto reply = Receive(4 + 12);
    if (!reply || reply->compare(0, 4, "STAT") != 0) {
        Break();
        return std::nullopt;
    }
    RemoteEntry entry;
    entry.mode = Word32(*reply, 4);
    entry.size = Word32(*reply, 8);
    entry.mtime = Word32(*reply, 12);
    return entry;
}

bool SyncSession::List(const std::string& folder, const std::function<bool(std::vector<RemoteEntry>&&)>& batch) {
    if (!IsSendablePath(folder) || unacknowledged_ > 0) return false;
    if (!SendRequest(ls_v2_ ? "LIS2" : "LIST", folder)) {
        Break();
        return false;
    }
    const std::string_view entry_id = ls_v2_ ? "DNT2" : "DENT";
    const std::size_t record = ls_v2_ ? kStatV2 + 4 : kDentV1;
    std::vector<RemoteEntry> entries;
    for (;;) {
        // DONE is read at the full size of an entry too, so nothing of it is left for the next
        // reply.
        const auto head = Receive(4 + record);
        if (!head) return false;
        const std::string_view id = std::string_view(*head).substr(0, 4);
        if (id == "DONE") break;
        // The name length is the last word of the head: at offset 72 in v2, at 16 in v1.
        const std::uint32_t name_length = Word32(*head, 4 + record - 4);
        if (id != entry_id || name_length == 0 || name_length > kMaxPath) {
            Break();
            return false;
        }
        const auto name = Receive(name_length);
        if (!name) return false;
        RemoteEntry entry;
        if (ls_v2_) {
            entry = FromStatV2(std::string_view(*head).substr(4, kStatV2));
        } else {
            entry.mode = Word32(*head, 4);
            entry.size = Word32(*head, 8);
            entry.mtime = Word32(*head, 12);
        }
        entry.name = *name;
        // Skipped before the IsEntryName test, which would reject both and put them among the
        // dropped names.
        if (entry.name == "." || entry.name == "..") continue;
        // A name with a slash or a NUL names no entry of this folder.
        if (!IsEntryName(entry.name)) {
            for (char& c : entry.name)
                if (c == '/' || c == '\0') c = '?';
            // The list grows over the whole session; a new listing does not clear it.
            dropped_.push_back(std::move(entry.name));
            continue;
        }
        entries.push_back(std::move(entry));
        if (entries.size() == kListBatch) {
            if (!batch(std::move(entries))) {
                // The rest of the listing is still on its way, so the session cannot be used
                // again.
                Break();
                return false;
            }
            // Brings the vector back to a known empty state, whether or not `batch` moved its
            // contents out.
            entries.clear();
        }
    }
    // 1000 entries arrive as 512 and then 488; an empty folder returns true without a call to
    // `batch`. A false here leaves the session usable, since DONE has been read.
    return entries.empty() || batch(std::move(entries));
}

SyncResult SyncSession::Pull(const std::string& remote, const std::function<bool(std::string_view)>& sink, const std::atomic<bool>* cancel) {
    if (!IsSendablePath(remote) || unacknowledged_ > 0) return {SyncEnd::Refused, "bad path", 0};
    if (!SendRequest("RECV", remote)) return Ended(SyncEnd::Broken, 0);
    std::uint64_t moved = 0;
    for (;;) {
        if (cancel && *cancel) return Ended(SyncEnd::Cancelled, moved);
        const auto head = Receive(kHeader);
        if (!head) return Ended(SyncEnd::Broken, moved);
        const std::string_view id = std::string_view(*head).substr(0, 4);
        const std::uint32_t length = Word32(*head, 4);
        if (id == "DONE") return {SyncEnd::Done, {}, moved};
        if (id == "FAIL") {
            // adbd ends the service after a failed RECV.
            const auto text = length <= kMaxFailText ? Receive(length) : std::nullopt;
            return Ended(SyncEnd::Refused, moved, text.value_or(""));
        }
        if (id != "DATA" || length > kMaxChunk) return Ended(SyncEnd::Broken, moved);
        // Passed on without a copy: the sink must use or copy the bytes before it returns.
        const auto data = ReceiveView(length);
        if (!data) return Ended(SyncEnd::Broken, moved);
        if (!sink(*data)) return Ended(SyncEnd::LocalFailed, moved);
        moved += length;
    }
}

SyncResult SyncSession::SendFile(const std::string& remote, std::uint32_t mode, std::int64_t mtime,
                                 const std::function<std::optional<std::string>()>& source, const std::atomic<bool>* cancel) {
    // The 12 bytes leave room for the comma and the decimal mode that follow the path in the
    // request.
    if (!IsSendablePath(remote) || remote.size() + 12 > kMaxPath) return {SyncEnd::Refused, "bad path", 0};
    // Only the permission bits come from the caller, and the regular-file kind is added: 0644 is
    // sent as ",33188".
    if (!SendRequest("SEND", remote + "," + std::to_string(0100000 | (mode & 07777)))) return Ended(SyncEnd::Broken, 0);
    std::uint64_t moved = 0;
    bool sent = true;
    while (sent) {
        if (cancel && *cancel) return Ended(SyncEnd::Cancelled, moved);
        const auto piece = source();
        if (!piece) return Ended(SyncEnd::LocalFailed, moved);
        // An empty file therefore sends SEND and DONE with no DATA between them.
        if (piece->empty()) break;
        // A piece of 150000 bytes goes out as 65536, 65536 and 18928, within the protocol's chunk
        // limit.
        for (std::size_t at = 0; sent && at < piece->size(); at += kMaxChunk)
            sent = SendRequest("DATA", std::string_view(*piece).substr(at, kMaxChunk));
        if (sent) moved += piece->size();
    }
    // In DONE the word after the id holds the modification time, cut to 32 bits, instead of a
    // length.
    if (sent) sent = platform::SendAll(socket_.Get(), "DONE" + Word(static_cast<std::uint32_t>(mtime)));
    // Counted even when sending failed, because TakeAcknowledgement below returns nothing while
    // the count is 0.
    ++unacknowledged_;
    if (sent) return {SyncEnd::Done, {}, moved};
    // The tablet stopped reading (it refused the file and ended the service): it may have said why.
    auto word = TakeAcknowledgement(true);
    if (!word) return Ended(SyncEnd::Broken, moved);
    word->bytes = moved;
    return *word;
}

std::optional<SyncResult> SyncSession::TakeAcknowledgement(bool wait) {
    if (unacknowledged_ == 0) return std::nullopt;
    // The buffer is checked before the socket: an earlier read may already have fetched this
    // reply, and the socket would then show no input.
    if (!wait && held_ - taken_ < kHeader && !platform::HasInput(socket_.Get())) return std::nullopt;
    --unacknowledged_;
    const auto reply = Receive(kHeader);
    if (!reply) return Ended(SyncEnd::Broken, 0);
    if (reply->compare(0, 4, "OKAY") == 0) return SyncResult{SyncEnd::Done, {}, 0};
    const std::uint32_t length = Word32(*reply, 4);
    if (reply->compare(0, 4, "FAIL") != 0 || length > kMaxFailText) return Ended(SyncEnd::Broken, 0);
    const auto text = Receive(length);
    return Ended(SyncEnd::Refused, 0, text.value_or(""));
}

SyncResult SyncSession::Push(const std::string& remote, std::uint32_t mode, std::int64_t mtime,
                             const std::function<std::optional<std::string>()>& source, const std::atomic<bool>* cancel) {
    const SyncResult sent = SendFile(remote, mode, mtime, source, cancel);
    if (sent.end != SyncEnd::Done) return sent;
    // This takes the oldest outstanding word, so it is this file's only when the words on earlier
    // SendFile calls have been taken.
    auto word = TakeAcknowledgement(true);
    if (!word) return Ended(SyncEnd::Broken, sent.bytes);
    // An acknowledgement carries no byte count, so the number sent is filled in.
    word->bytes = sent.bytes;
    return *word;
}

}  // namespace devicelink
