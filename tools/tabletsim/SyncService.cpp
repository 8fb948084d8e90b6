/*
 * Answers adb's file-sync requests from the simulated tablet's state. Incoming bytes gather in
 * buffer_, and HandleOne takes one complete request at a time off its front until more input is
 * needed or the session is finished. Lookups, listings and downloads reply at once, while SEND
 * switches to an upload state in which DATA pieces pile up in send_data_ until DONE stores the
 * file. Numbers travel as little-endian 32-bit words, with the v2 records using pairs of them for
 * sizes and times.
 */
#include "tools/tabletsim/SyncService.h"

#include <cstdint>
#include <ctime>

#include "tools/tabletsim/TabletState.h"

namespace tabletsim {
namespace {

constexpr std::uint32_t kRegularFile = 0100644;
constexpr std::uint32_t kDirectory = 040771;
constexpr std::size_t kMaxDataChunk = 64 * 1024;
constexpr std::uint32_t kMaxRequestPath = 1024;
const char* const kKnownFolders[] = {"/", "/data", "/data/app", "/data/local", "/data/local/tmp", "/sdcard"};

// Lowest byte first: Word(12) gives the bytes 0C 00 00 00.
std::string Word(std::uint32_t value) {
    std::string out(4, '\0');
    for (int i = 0; i < 4; ++i) out[static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    return out;
}

// The same written onto the end of a reply: a listing of thousands makes no piece of its own.
void AppendWord(std::string& out, std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>((value >> 8) & 0xFF), static_cast<char>((value >> 16) & 0xFF),
                           static_cast<char>(value >> 24)};
    out.append(bytes, 4);
}

// The low word goes first, which makes the eight bytes little-endian as a whole.
void AppendLong(std::string& out, std::uint64_t value) {
    AppendWord(out, static_cast<std::uint32_t>(value));
    AppendWord(out, static_cast<std::uint32_t>(value >> 32));
}

// The caller makes sure that four bytes exist from `at` on. The cast to unsigned char keeps a byte
// above 0x7F from sign-extending over the others.
std::uint32_t ReadWord(const std::string& bytes, std::size_t at) {
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i) value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

std::string WithoutTrailingSlash(std::string path) {
    while (path.size() > 1 && path.back() == '/') path.pop_back();
    return path;
}

}  // namespace

void SyncService::Receive(const std::string& bytes) {
    buffer_ += bytes;
    while (!finished_ && HandleOne()) {
    }
}

bool SyncService::HandleOne() {
    // Returning false without setting finished_ means the request is incomplete: nothing has been
    // removed from buffer_, so the next Receive starts again at the same header.
    if (buffer_.size() < 8) return false;
    const std::string id = buffer_.substr(0, 4);
    const std::uint32_t length = ReadWord(buffer_, 4);
    if (sending_) {
        // DONE carries the file's time in the field where DATA has its length, so no payload
        // follows and only the header is removed.
        if (id == "DONE") {
            buffer_.erase(0, 8);
            tablet_.PutFile(send_path_, std::move(send_data_));
            if (length != 0) tablet_.SetFileTime(send_path_, length);  // the mtime the PC gave
            send_data_.clear();
            sending_ = false;
            reply_("OKAY" + Word(0));
            return true;
        }
        // An upload accepts nothing but DATA and DONE, and on an error the part received so far is
        // not stored. Checking length here also keeps 8 + length below from wrapping. The 12 is
        // the length of the message text.
        if (id != "DATA" || length > kMaxDataChunk) {
            reply_("FAIL" + Word(12) + "bad sync req");
            finished_ = true;
            return false;
        }
        if (buffer_.size() < 8 + length) return false;
        send_data_.append(buffer_, 8, length);
        buffer_.erase(0, 8 + length);
        return true;
    }
    if (id == "QUIT") {
        finished_ = true;
        return false;
    }
    // Ends the session without a reply, so a huge length never leaves buffer_ growing while it
    // waits for the rest.
    if (length > kMaxRequestPath) {
        finished_ = true;
        return false;
    }
    if (buffer_.size() < 8 + length) return false;
    const std::string argument = buffer_.substr(8, length);
    buffer_.erase(0, 8 + length);
    if (id == "STAT") {
        Stat(argument);
    } else if (id == "STA2" || id == "LST2") {
        StatV2(id, argument);
    } else if (id == "LIST") {
        List(argument);
    } else if (id == "LIS2") {
        ListV2(argument);
    } else if (id == "RECV") {
        Recv(argument);
    } else if (id == "SEND") {
        sending_ = true;
        // The argument is the path, a comma and the mode, which is dropped. Cutting at the last
        // comma keeps commas in names: "/sdcard/a,b.txt,33188" gives "/sdcard/a,b.txt".
        send_path_ = argument.substr(0, argument.rfind(','));
    } else {
        finished_ = true;
        return false;
    }
    return true;
}

SyncService::Entry SyncService::Look(const std::string& path) const {
    const std::string clean = WithoutTrailingSlash(path);
    Entry entry;
    // Files are looked up first, so a path stored as a file is never reported as a folder.
    if (const auto size = tablet_.FileSize(clean)) {
        entry.mode = kRegularFile;
        entry.size = *size;
        entry.time = tablet_.FileTime(clean);
        return entry;
    }
    // These paths count as folders even when the tablet's state holds nothing there.
    for (const char* folder : kKnownFolders)
        if (clean == folder) entry.mode = kDirectory;
    if (tablet_.IsFolder(clean)) entry.mode = kDirectory;
    if (entry.mode) entry.time = static_cast<std::int64_t>(std::time(nullptr));
    return entry;
}

void SyncService::Stat(const std::string& path) {
    const Entry entry = Look(path);
    // Version 1 has 32-bit fields, so a 5 GiB size (5368709120) is sent as 1073741824. A missing
    // path gives three zeros, with no separate error.
    reply_("STAT" + Word(entry.mode) + Word(static_cast<std::uint32_t>(entry.size)) + Word(static_cast<std::uint32_t>(entry.time)));
}

// The v2 record: error, dev, ino, mode, nlink, uid, gid, size, atime, mtime, ctime.
void SyncService::AppendRecordV2(std::string& out, const Entry& entry) {
    constexpr std::uint32_t kNoEntry = 2, kSystemId = 1000;
    const std::uint64_t time = static_cast<std::uint64_t>(entry.time);
    // Mode 0 marks a missing path: the record then has error 2 (ENOENT) and zeros in the other
    // fields, keeping its fixed length of 68 bytes.
    AppendWord(out, entry.mode ? 0 : kNoEntry);
    AppendLong(out, entry.mode ? 0xFD2D : 0);
    AppendLong(out, 0);
    AppendWord(out, entry.mode);
    AppendWord(out, entry.mode ? 1 : 0);
    AppendWord(out, entry.mode ? kSystemId : 0);
    AppendWord(out, entry.mode ? kSystemId : 0);
    AppendLong(out, entry.size);
    for (int i = 0; i < 3; ++i) AppendLong(out, time);
}

void SyncService::StatV2(const std::string& id, const std::string& path) {
    // The reply repeats the request's id, so STA2 and LST2 differ in nothing else.
    std::string out = id;
    AppendRecordV2(out, Look(path));
    reply_(std::move(out));
}

// What a folder's entry tells: a folder's time is now, as the simulated tablet keeps none.
SyncService::Entry SyncService::EntryOf(const TabletState::FolderEntry& entry) {
    if (entry.folder) return {kDirectory, 0, static_cast<std::int64_t>(std::time(nullptr))};
    return {kRegularFile, entry.size, entry.time};
}

void SyncService::ListV2(const std::string& path) {
    const auto entries = tablet_.Entries(WithoutTrailingSlash(path));
    std::string out;
    // An entry takes 76 bytes besides its name: the id, a 68-byte record and the name's length.
    // That leaves 20 for a typical name before the string has to grow.
    out.reserve(entries.size() * 96 + 80);
    for (const auto& entry : entries) {
        out += "DNT2";
        AppendRecordV2(out, EntryOf(entry));
        AppendWord(out, static_cast<std::uint32_t>(entry.name.size()));
        out += entry.name;
    }
    // DONE is padded to the size of an entry's header, a blank 68-byte record and a zero name
    // length, as a client reads the same number of bytes for either id.
    reply_(out + "DONE" + std::string(68 + 4, '\0'));
}

void SyncService::List(const std::string& path) {
    const auto entries = tablet_.Entries(WithoutTrailingSlash(path));
    std::string out;
    out.reserve(entries.size() * 40 + 20);
    for (const auto& listed : entries) {
        const Entry entry = EntryOf(listed);
        out += "DENT";
        AppendWord(out, entry.mode);
        AppendWord(out, static_cast<std::uint32_t>(entry.size));
        AppendWord(out, static_cast<std::uint32_t>(entry.time));
        AppendWord(out, static_cast<std::uint32_t>(listed.name.size()));
        out += listed.name;
    }
    // As in ListV2, the four zero words give DONE the shape of a DENT header.
    reply_(out + "DONE" + Word(0) + Word(0) + Word(0) + Word(0));
}

// Sent as it is read, a few chunks at a time: a file of gigabytes is never held whole.
void SyncService::Recv(const std::string& path) {
    const auto size = tablet_.FileSize(path);
    if (!size) {
        reply_("FAIL" + Word(25) + "No such file or directory");
        return;
    }
    constexpr std::size_t kChunksPerReply = 16;
    std::string out;
    // An empty file skips the loop and is answered with DONE alone.
    for (std::uint64_t at = 0; at < *size; at += kMaxDataChunk) {
        const std::string chunk = tablet_.FileRange(path, at, kMaxDataChunk).value_or("");
        out += "DATA" + Word(static_cast<std::uint32_t>(chunk.size())) + chunk;
        // Each full chunk adds 65544 bytes with its header, so the limit of 1048576 is reached at
        // the 16th chunk.
        if (out.size() >= kChunksPerReply * kMaxDataChunk) {
            reply_(std::move(out));
            // A moved-from string has no specified content, so it is emptied before reuse.
            out.clear();
        }
    }
    reply_(out + "DONE" + Word(0));
}

}  // namespace tabletsim
