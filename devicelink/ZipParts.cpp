/*
 * Builds a small zip from chosen entries of a large one that is read only in ranges, so the whole
 * file need not be transferred. FetchZipParts reads the file's tail, locates the central directory
 * through the end record, parses it, then reads one local record per wanted name. BuildZip joins
 * those records under a new directory. Entry data is copied as stored, neither unpacked nor
 * checked against its checksum. Malformed structures and failed reads yield nothing.
 */
#include "devicelink/ZipParts.h"

#include <algorithm>

namespace devicelink {
namespace {

constexpr std::uint32_t kEndSignature = 0x06054b50, kCentralSignature = 0x02014b50, kLocalSignature = 0x04034b50;
constexpr std::size_t kEndBytes = 22, kCentralBytes = 46, kLocalBytes = 30;
constexpr std::uint64_t kMaxComment = 65535;
constexpr std::uint16_t kDataDescriptorFlag = 0x0008;
// Signature, checksum, compressed and uncompressed size, four bytes each.
constexpr std::uint64_t kDataDescriptorBytes = 16;

// Zip numbers are little-endian: bytes 34 12 (hex) read as 0x1234. The unsigned casts keep bytes
// above 0x7F from turning negative. No bounds are checked here, so callers must do it first.
std::uint16_t U16(std::string_view bytes, std::size_t at) {
    return static_cast<std::uint16_t>(static_cast<unsigned char>(bytes[at]) | (static_cast<unsigned char>(bytes[at + 1]) << 8));
}
std::uint32_t U32(std::string_view bytes, std::size_t at) { return U16(bytes, at) | (static_cast<std::uint32_t>(U16(bytes, at + 2)) << 16); }

void Put16(std::string& bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<char>(value & 0xFF);
    bytes[at + 1] = static_cast<char>(value >> 8);
}
void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    Put16(bytes, at, static_cast<std::uint16_t>(value & 0xFFFF));
    Put16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace

std::optional<ZipDirectory> FindZipDirectory(std::string_view tail, std::uint64_t file_size) {
    if (tail.size() < kEndBytes || tail.size() > file_size) return std::nullopt;
    const std::uint64_t tail_start = file_size - tail.size();
    for (std::size_t at = tail.size() - kEndBytes;; --at) {
        // Searches backwards from the last possible position. The signature alone could also occur
        // inside the archive comment, so the record's comment length must lead exactly to the end
        // of the tail.
        if (U32(tail, at) == kEndSignature && at + kEndBytes + U16(tail, at + 20) == tail.size()) {
            ZipDirectory directory{U32(tail, at + 16), U32(tail, at + 12), U16(tail, at + 10)};
            // These all-ones values mean that the real figures are in a Zip64 record, which is not
            // read here.
            if (directory.offset == 0xFFFFFFFF || directory.size == 0xFFFFFFFF || directory.entries == 0xFFFF) return std::nullopt;
            if (directory.offset + directory.size > tail_start + at) return std::nullopt;
            return directory;
        }
        // The test for 0 comes before the loop's decrement, which would otherwise wrap the
        // unsigned position.
        if (at == 0 || tail.size() - at > kEndBytes + kMaxComment) return std::nullopt;
    }
}

std::optional<std::vector<ZipEntry>> ReadZipDirectory(std::string_view bytes, std::uint32_t expected_entries) {
    std::vector<ZipEntry> entries;
    std::size_t at = 0;
    for (std::uint32_t i = 0; i < expected_entries; ++i) {
        // at never passes bytes.size(), because each length is checked before it is added, so the
        // subtraction cannot wrap.
        if (bytes.size() - at < kCentralBytes || U32(bytes, at) != kCentralSignature) return std::nullopt;
        const std::size_t length = kCentralBytes + U16(bytes, at + 28) + U16(bytes, at + 30) + U16(bytes, at + 32);
        if (bytes.size() - at < length) return std::nullopt;
        ZipEntry entry;
        entry.flags = U16(bytes, at + 8);
        entry.method = U16(bytes, at + 10);
        entry.compressed = U32(bytes, at + 20);
        entry.uncompressed = U32(bytes, at + 24);
        entry.local_offset = U32(bytes, at + 42);
        entry.name = std::string(bytes.substr(at + kCentralBytes, U16(bytes, at + 28)));
        // The whole record is kept, variable fields included, so that BuildZip can reuse it and
        // change just the offset.
        entry.record = std::string(bytes.substr(at, length));
        entries.push_back(std::move(entry));
        at += length;
    }
    return entries;
}

// The local header's extra field can differ in length from the directory's and is unknown before
// the read; the slack leaves room for it and for a data descriptor.
std::uint64_t LocalRecordReadLength(const ZipEntry& entry) { return kLocalBytes + entry.name.size() + entry.compressed + kLocalSlack; }

std::optional<std::string> LocalRecord(const ZipEntry& entry, std::string_view bytes) {
    if (bytes.size() < kLocalBytes || U32(bytes, 0) != kLocalSignature) return std::nullopt;
    // The compressed size comes from the directory, since a local header may hold zero when a
    // descriptor follows. A 10-byte name, 4 extra bytes and 100 data bytes make 144, or 160 with a
    // descriptor; then 156 available bytes still pass and 155 do not.
    std::uint64_t length = kLocalBytes + U16(bytes, 26) + U16(bytes, 28) + entry.compressed;
    if (entry.flags & kDataDescriptorFlag) length += kDataDescriptorBytes;
    if (bytes.size() < length) {
        // A descriptor without its signature is 4 bytes shorter; the data itself must be there.
        if (!(entry.flags & kDataDescriptorFlag) || bytes.size() + 4 < length) return std::nullopt;
        length = bytes.size();
    }
    return std::string(bytes.substr(0, length));
}

std::string BuildZip(const std::vector<std::pair<ZipEntry, std::string>>& parts) {
    std::string zip, directory;
    for (const auto& [entry, local] : parts) {
        std::string record = entry.record;
        // zip.size() before the append is where this local record will start. Records of 144 and
        // 60 bytes get offsets 0 and 144, and the directory starts at 204.
        Put32(record, 42, static_cast<std::uint32_t>(zip.size()));
        directory += record;
        zip += local;
    }
    // The zero fill leaves the disk numbers and the comment length at 0.
    std::string end(kEndBytes, '\0');
    Put32(end, 0, kEndSignature);
    Put16(end, 8, static_cast<std::uint16_t>(parts.size()));
    Put16(end, 10, static_cast<std::uint16_t>(parts.size()));
    Put32(end, 12, static_cast<std::uint32_t>(directory.size()));
    Put32(end, 16, static_cast<std::uint32_t>(zip.size()));
    return zip + directory + end;
}

std::optional<std::string> FetchZipParts(const RangeReader& read, std::uint64_t file_size, const std::vector<std::string>& names,
                                         std::vector<ZipEntry>* directory_out) {
    constexpr std::uint64_t kTailBytes = 64 * 1024;
    const std::uint64_t tail_length = std::min(file_size, kTailBytes);
    const auto tail = read(file_size - tail_length, tail_length);
    if (!tail || tail->size() != tail_length) return std::nullopt;
    const auto where = FindZipDirectory(*tail, file_size);
    if (!where) return std::nullopt;
    std::string directory_bytes;
    const std::uint64_t tail_start = file_size - tail_length;
    if (where->offset >= tail_start) {
        // For a file of 1,000,000 bytes the tail starts at 934,464, so a directory at 950,000 is
        // found at 15,536 in the tail and needs no second read.
        directory_bytes = tail->substr(where->offset - tail_start, where->size);
    } else {
        const auto read_directory = read(where->offset, where->size);
        if (!read_directory || read_directory->size() != where->size) return std::nullopt;
        directory_bytes = *read_directory;
    }
    const auto entries = ReadZipDirectory(directory_bytes, where->entries);
    if (!entries) return std::nullopt;
    std::vector<std::pair<ZipEntry, std::string>> parts;
    for (const auto& name : names) {
        const auto entry = std::find_if(entries->begin(), entries->end(), [&](const ZipEntry& e) { return e.name == name; });
        // A name that is not in the archive is skipped without failing the call, so the result can
        // hold fewer parts than names, even none.
        if (entry == entries->end() || entry->local_offset >= file_size) continue;
        // Clamped to the end of the file, because the slack could ask for bytes beyond it.
        // LocalRecord decides whether enough came back.
        const auto bytes = read(entry->local_offset, std::min(LocalRecordReadLength(*entry), file_size - entry->local_offset));
        if (!bytes) return std::nullopt;
        const auto local = LocalRecord(*entry, *bytes);
        if (!local) return std::nullopt;
        parts.emplace_back(*entry, *local);
    }
    // Receives the full directory, not just the fetched entries, and is left untouched on failure.
    if (directory_out) *directory_out = *entries;
    return BuildZip(parts);
}

}  // namespace devicelink
