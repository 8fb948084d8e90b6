#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace devicelink {

// Reading a few entries of a zip (an APK) that lies on the tablet, by byte ranges only: the end
// record and central directory from its tail, then each wanted entry's local record; and
// putting them into a small zip of their own that aapt and 7z read like the original.

// One central directory record (its bytes kept to be written again).
struct ZipEntry {
    std::string name;
    std::uint16_t flags = 0, method = 0;
    std::uint32_t compressed = 0, uncompressed = 0;
    std::uint64_t local_offset = 0;
    std::string record;  // the whole central record as read
};

// Where the central directory lies: found from the file's last bytes (`tail`, which ends at
// `file_size`). Nothing for no end record, a zip64 archive or numbers past the file.
struct ZipDirectory {
    std::uint64_t offset = 0, size = 0;
    std::uint32_t entries = 0;
};
std::optional<ZipDirectory> FindZipDirectory(std::string_view tail, std::uint64_t file_size);

// The records of a central directory; nothing when one is cut or not a record.
std::optional<std::vector<ZipEntry>> ReadZipDirectory(std::string_view bytes, std::uint32_t expected_entries);

// How many bytes from an entry's local offset hold its local record for certain: the header,
// its name, an extra field of any length up to 64 KiB would be too many to guess, so the read
// takes kLocalSlack and is cut by LocalRecord.
inline constexpr std::uint64_t kLocalSlack = 4096 + 16;
std::uint64_t LocalRecordReadLength(const ZipEntry& entry);

// The local header, name, extra field and data of `entry` from bytes read at its local offset;
// nothing when they are not all there or the header is not one.
std::optional<std::string> LocalRecord(const ZipEntry& entry, std::string_view bytes_at_offset);

// A zip of these entries with their local records (as LocalRecord gave them).
std::string BuildZip(const std::vector<std::pair<ZipEntry, std::string>>& parts);

// Reads `length` bytes at `offset` of the file on the tablet; nothing when it cannot.
using RangeReader = std::function<std::optional<std::string>(std::uint64_t offset, std::uint64_t length)>;

// `read`, keeping what it read: a range that lies inside one read before is served from it.
RangeReader RememberingReads(RangeReader read);

// The central directory of the remote zip. The last 8 KiB are read first: the end record and,
// for most APKs, the directory with it; the rest of a longer directory, or a tail long enough
// for a comment, only when needed. Nothing when the directory cannot be read.
std::optional<std::vector<ZipEntry>> FetchZipDirectory(const RangeReader& read, std::uint64_t file_size);

// Ceilings on what the suite inflates from an APK, held against the sizes its directory
// declares before anything is read or extracted: a real app's manifest, resource table and
// icon stay far below them, a zip bomb's entries do not.
inline constexpr std::uint64_t kMaxApkPartBytes = 64u << 20;
inline constexpr std::uint64_t kMaxApkIconBytes = 2u << 20;
// The directory's entry of that name, or null.
const ZipEntry* FindEntry(const std::vector<ZipEntry>& directory, std::string_view name);

// The local records of these entries of the remote zip (those its directory has), in the
// order asked; entries close together come in one read. Nothing when a listed entry cannot be
// read, or declares more than kMaxApkPartBytes.
using ZipParts = std::vector<std::pair<ZipEntry, std::string>>;
std::optional<ZipParts> FetchLocalRecords(const RangeReader& read, std::uint64_t file_size, const std::vector<ZipEntry>& directory,
                                          const std::vector<std::string>& names);

// The small zip holding these entries of the remote zip (FetchLocalRecords put into BuildZip).
std::optional<std::string> FetchZipEntries(const RangeReader& read, std::uint64_t file_size, const std::vector<ZipEntry>& directory,
                                           const std::vector<std::string>& names);

// An entry's data from its local record, stored or deflated, checked against its CRC; nothing
// for another method, a size past `max_bytes`, or data that does not inflate to the size and
// CRC the directory gives.
std::optional<std::string> EntryData(const ZipEntry& entry, std::string_view local_record, std::size_t max_bytes);

}  // namespace devicelink
