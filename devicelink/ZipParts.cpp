#include "devicelink/ZipParts.h"

#include <algorithm>
#include <memory>

#define ZLIB_CONST
#include <zlib.h>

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

RangeReader RememberingReads(RangeReader read) {
    auto kept = std::make_shared<std::vector<std::pair<std::uint64_t, std::string>>>();
    return [read = std::move(read), kept](std::uint64_t offset, std::uint64_t length) -> std::optional<std::string> {
        for (const auto& [start, bytes] : *kept)
            if (offset >= start && offset - start <= bytes.size() && length <= bytes.size() - (offset - start)) return bytes.substr(offset - start, length);
        auto bytes = read(offset, length);
        if (bytes) kept->emplace_back(offset, *bytes);
        return bytes;
    };
}

std::optional<std::vector<ZipEntry>> FetchZipDirectory(const RangeReader& read, std::uint64_t file_size) {
    constexpr std::uint64_t kFirstTailBytes = 8 * 1024, kLongestTailBytes = kEndBytes + kMaxComment;
    std::uint64_t tail_length = std::min(file_size, kFirstTailBytes);
    auto tail = read(file_size - tail_length, tail_length);
    if (!tail || tail->size() != tail_length) return std::nullopt;
    auto where = FindZipDirectory(*tail, file_size);
    if (!where && tail_length < std::min(file_size, kLongestTailBytes)) {  // a comment longer than the first read
        tail_length = std::min(file_size, kLongestTailBytes);
        tail = read(file_size - tail_length, tail_length);
        if (!tail || tail->size() != tail_length) return std::nullopt;
        where = FindZipDirectory(*tail, file_size);
    }
    if (!where) return std::nullopt;
    const std::uint64_t tail_start = file_size - tail_length;
    std::string directory_bytes;
    if (where->offset >= tail_start) {
        directory_bytes = tail->substr(where->offset - tail_start, where->size);
    } else {
        // Only the part before the tail is read again.
        const std::uint64_t before = std::min(where->size, tail_start - where->offset);
        const auto head = read(where->offset, before);
        if (!head || head->size() != before) return std::nullopt;
        directory_bytes = *head + tail->substr(0, where->size - before);
    }
    return ReadZipDirectory(directory_bytes, where->entries);
}

const ZipEntry* FindEntry(const std::vector<ZipEntry>& directory, std::string_view name) {
    const auto entry = std::find_if(directory.begin(), directory.end(), [&](const ZipEntry& e) { return e.name == name; });
    return entry == directory.end() ? nullptr : &*entry;
}

std::optional<ZipParts> FetchLocalRecords(const RangeReader& read, std::uint64_t file_size, const std::vector<ZipEntry>& directory,
                                          const std::vector<std::string>& names) {
    // Entries that lie close together (an APK's manifest, resource table and icon often do) come
    // in one read.
    constexpr std::uint64_t kMergeGap = 16 * 1024;
    struct Wanted {
        const ZipEntry* entry;
        std::uint64_t start, end;
    };
    std::vector<Wanted> wanted;
    for (const auto& name : names) {
        const ZipEntry* entry = FindEntry(directory, name);
        if (!entry || entry->local_offset >= file_size) continue;
        if (entry->uncompressed > kMaxApkPartBytes) return std::nullopt;
        wanted.push_back({entry, entry->local_offset, entry->local_offset + std::min(LocalRecordReadLength(*entry), file_size - entry->local_offset)});
    }
    std::vector<Wanted> by_place = wanted;
    std::sort(by_place.begin(), by_place.end(), [](const Wanted& a, const Wanted& b) { return a.start < b.start; });
    std::vector<std::pair<std::uint64_t, std::string>> reads;  // where each read starts, its bytes
    for (std::size_t first = 0; first < by_place.size();) {
        std::size_t last = first;
        std::uint64_t end = by_place[first].end;
        while (last + 1 < by_place.size() && by_place[last + 1].start <= end + kMergeGap) end = std::max(end, by_place[++last].end);
        auto bytes = read(by_place[first].start, end - by_place[first].start);
        if (!bytes) return std::nullopt;
        reads.emplace_back(by_place[first].start, std::move(*bytes));
        first = last + 1;
    }
    ZipParts parts;
    for (const Wanted& one : wanted) {
        const auto from = std::find_if(reads.rbegin(), reads.rend(), [&](const auto& piece) { return piece.first <= one.start; });
        const std::string_view piece = from->second;
        const std::uint64_t skip = one.start - from->first;
        const auto local = LocalRecord(*one.entry, piece.substr(std::min<std::uint64_t>(skip, piece.size()), one.end - one.start));
        if (!local) return std::nullopt;
        parts.emplace_back(*one.entry, *local);
    }
    return parts;
}

std::optional<std::string> FetchZipEntries(const RangeReader& read, std::uint64_t file_size, const std::vector<ZipEntry>& directory,
                                           const std::vector<std::string>& names) {
    const auto parts = FetchLocalRecords(read, file_size, directory, names);
    if (!parts) return std::nullopt;
    return BuildZip(*parts);
}

std::optional<std::string> EntryData(const ZipEntry& entry, std::string_view local_record, std::size_t max_bytes) {
    constexpr std::uint16_t kStored = 0, kDeflated = 8;
    if (local_record.size() < kLocalBytes || entry.uncompressed > max_bytes || (entry.method != kStored && entry.method != kDeflated)) return std::nullopt;
    const std::size_t data_at = kLocalBytes + U16(local_record, 26) + U16(local_record, 28);
    if (local_record.size() - std::min(local_record.size(), data_at) < entry.compressed) return std::nullopt;
    const std::string_view compressed = local_record.substr(data_at, entry.compressed);
    std::string data;
    if (entry.method == kStored) {
        data = std::string(compressed);
    } else {
        data.resize(entry.uncompressed);
        z_stream stream{};
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK) return std::nullopt;  // raw deflate, as zip keeps it
        stream.next_in = reinterpret_cast<const Bytef*>(compressed.data());
        stream.avail_in = static_cast<uInt>(compressed.size());
        stream.next_out = reinterpret_cast<Bytef*>(data.data());
        stream.avail_out = static_cast<uInt>(data.size());
        const int result = inflate(&stream, Z_FINISH);
        const bool whole = result == Z_STREAM_END && stream.total_out == entry.uncompressed;
        inflateEnd(&stream);
        if (!whole) return std::nullopt;
    }
    if (data.size() != entry.uncompressed || U32(entry.record, 16) != crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())))
        return std::nullopt;
    return data;
}

}  // namespace devicelink
