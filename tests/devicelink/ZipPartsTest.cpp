#include "devicelink/ZipParts.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include "tests/support/ProgramRuns.h"
#include "tests/support/TempFolder.h"

namespace {

// aapt's badging of a zip file, or nothing when aapt fails.
std::string Badging(const std::string& path) { return testsupport::OutputOf({"aapt", "dump", "badging", path}); }

// A large APK (8 MiB of padding) read by ranges: the small zip of its manifest, resource table
// and icon reads in aapt as the whole APK does, for a few kilobytes read; entries close together
// come in one read.
TEST(ZipPartsTest, AFewEntriesOfALargeApkReadByRanges) {
    const std::string apk = testsupport::ReadFile(std::string(TEST_APK_DIR) + "/large.apk");
    std::uint64_t read_bytes = 0;
    int reads = 0;
    const devicelink::RangeReader reader = [&](std::uint64_t offset, std::uint64_t length) -> std::optional<std::string> {
        read_bytes += length;
        ++reads;
        if (offset > apk.size()) return std::nullopt;
        return apk.substr(offset, length);
    };
    const auto directory = devicelink::FetchZipDirectory(reader, apk.size());
    ASSERT_TRUE(directory);
    EXPECT_GE(directory->size(), 4u);
    const auto zip = devicelink::FetchZipEntries(reader, apk.size(), *directory, {"AndroidManifest.xml", "resources.arsc", "res/drawable/ic.png", "absent"});
    ASSERT_TRUE(zip);
    EXPECT_LT(read_bytes, 32u * 1024);
    // The tail with the directory, the manifest, then the icon and the resource table, which lie
    // together behind the padding.
    EXPECT_EQ(reads, 3);
    testsupport::TempFolder folder;
    testsupport::WriteFile(folder / "small.apk", *zip);
    const std::string whole = Badging(std::string(TEST_APK_DIR) + "/large.apk");
    ASSERT_NE(whole.find("application-label:'Large Game'"), std::string::npos);
    EXPECT_EQ(Badging(folder / "small.apk"), whole);
}

TEST(ZipPartsTest, BrokenTailsAndDirectoriesAreRefused) {
    const std::string apk = testsupport::ReadFile(std::string(TEST_APK_DIR) + "/notes.apk");
    EXPECT_TRUE(devicelink::FindZipDirectory(apk, apk.size()));
    EXPECT_FALSE(devicelink::FindZipDirectory(apk.substr(0, apk.size() - 1), apk.size() - 1));  // the end record cut
    EXPECT_FALSE(devicelink::FindZipDirectory("short", 5));
    EXPECT_FALSE(devicelink::FindZipDirectory(std::string(100, 'x'), 100));
    // A directory that claims more records than it holds.
    const auto where = devicelink::FindZipDirectory(apk, apk.size());
    EXPECT_FALSE(devicelink::ReadZipDirectory(apk.substr(where->offset, where->size), where->entries + 1));
    EXPECT_FALSE(devicelink::ReadZipDirectory(apk.substr(where->offset, where->size - 1), where->entries));
    // A reader that fails.
    EXPECT_FALSE(devicelink::FetchZipDirectory([](std::uint64_t, std::uint64_t) { return std::nullopt; }, apk.size()));
}

// The end record found however far the directory and a comment reach: a directory longer than
// the first tail read, and a comment longer than it, each cost one more read, of what is missing.
TEST(ZipPartsTest, LongDirectoriesAndCommentsAreReadToTheirEnd) {
    const std::string apk = testsupport::ReadFile(std::string(TEST_APK_DIR) + "/notes.apk");
    const auto where = devicelink::FindZipDirectory(apk, apk.size());
    ASSERT_TRUE(where);
    const auto directory_of = [](const std::string& file, int& reads) {
        reads = 0;
        return devicelink::FetchZipDirectory([&](std::uint64_t offset, std::uint64_t length) -> std::optional<std::string> {
            ++reads;
            return file.substr(offset, length);
        }, file.size());
    };
    // The same archive with a directory over 20 KiB: the real one repeated (names repeat, which
    // the reader does not mind).
    std::string records = apk.substr(where->offset, where->size);
    std::string long_directory;
    std::uint16_t copies = 0;
    while (long_directory.size() < 20 * 1024) {
        long_directory += records;
        ++copies;
    }
    std::string end = apk.substr(where->offset + where->size, 22);
    const auto put16 = [](std::string& bytes, std::size_t at, std::uint32_t value) {
        bytes[at] = static_cast<char>(value & 0xFF);
        bytes[at + 1] = static_cast<char>((value >> 8) & 0xFF);
    };
    const std::uint32_t entries = where->entries * copies;
    put16(end, 8, entries);
    put16(end, 10, entries);
    put16(end, 12, static_cast<std::uint32_t>(long_directory.size()));
    put16(end, 14, static_cast<std::uint32_t>(long_directory.size() >> 16));
    const std::string long_apk = apk.substr(0, where->offset) + long_directory + end;
    int reads = 0;
    const auto read_long = directory_of(long_apk, reads);
    ASSERT_TRUE(read_long);
    EXPECT_EQ(read_long->size(), entries);
    EXPECT_EQ(reads, 2);

    // The original end record, its comment length set, and the comment.
    const std::string comment(30000, 'c');
    std::string commented = apk.substr(0, where->offset + where->size + 22);
    put16(commented, commented.size() - 2, static_cast<std::uint32_t>(comment.size()));
    commented += comment;
    const auto read_commented = directory_of(commented, reads);
    ASSERT_TRUE(read_commented);
    EXPECT_EQ(read_commented->size(), where->entries);
    EXPECT_EQ(reads, 2);
}

// An entry's data as it was put in: stored or deflated, and refused when its CRC, its size,
// its method or its bytes do not fit what the directory says.
TEST(ZipPartsTest, EntryDataIsCheckedAgainstTheDirectory) {
    const std::string data = std::string(5000, 'a') + "an icon's bytes" + std::string(3000, 'b');
    std::string deflated(compressBound(static_cast<uLong>(data.size())), '\0');
    z_stream stream{};
    ASSERT_EQ(deflateInit2(&stream, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY), Z_OK);
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(deflated.data());
    stream.avail_out = static_cast<uInt>(deflated.size());
    ASSERT_EQ(deflate(&stream, Z_FINISH), Z_STREAM_END);
    deflated.resize(stream.total_out);
    deflateEnd(&stream);
    const std::uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));

    // A zip of one entry, as a packer writes it; its directory read back.
    const auto zip_of = [&](std::uint16_t method, const std::string& stored, std::uint32_t claimed_crc, std::uint64_t claimed_size = 0) {
        const auto le = [](std::uint64_t value, int bytes) {
            std::string out;
            for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
            return out;
        };
        const std::string name = "res/drawable/ic.png";
        const std::string sizes = le(claimed_crc, 4) + le(stored.size(), 4) + le(claimed_size ? claimed_size : data.size(), 4);
        const std::string local = le(0x04034b50, 4) + le(20, 2) + le(0, 2) + le(method, 2) + le(0, 4) + sizes + le(name.size(), 2) + le(0, 2) + name + stored;
        const std::string central = le(0x02014b50, 4) + le(20, 2) + le(20, 2) + le(0, 2) + le(method, 2) + le(0, 4) + sizes + le(name.size(), 2) +
                                    le(0, 2) + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4) + le(0, 4) + name;
        return local + central + le(0x06054b50, 4) + le(0, 4) + le(1, 2) + le(1, 2) + le(central.size(), 4) + le(local.size(), 4) + le(0, 2);
    };
    const auto data_of = [](const std::string& zip, std::size_t max_bytes) -> std::optional<std::string> {
        const devicelink::RangeReader read = [&](std::uint64_t offset, std::uint64_t length) { return zip.substr(offset, length); };
        const auto directory = devicelink::FetchZipDirectory(read, zip.size());
        if (!directory) return std::string("no directory");
        const auto parts = devicelink::FetchLocalRecords(read, zip.size(), *directory, {"res/drawable/ic.png"});
        if (!parts || parts->size() != 1) return std::string("no record");
        return devicelink::EntryData(parts->front().first, parts->front().second, max_bytes);
    };
    EXPECT_EQ(data_of(zip_of(8, deflated, crc), 1 << 20), data);
    EXPECT_EQ(data_of(zip_of(0, data, crc), 1 << 20), data);
    EXPECT_EQ(data_of(zip_of(8, deflated, crc ^ 1), 1 << 20), std::nullopt) << "a wrong CRC";
    EXPECT_EQ(data_of(zip_of(8, deflated, crc), 1000), std::nullopt) << "past the bound";
    EXPECT_EQ(data_of(zip_of(12, deflated, crc), 1 << 20), std::nullopt) << "another method";
    std::string spoilt = deflated;
    spoilt[spoilt.size() / 2] = static_cast<char>(spoilt[spoilt.size() / 2] ^ 0x55);
    EXPECT_EQ(data_of(zip_of(8, spoilt, crc), 1 << 20), std::nullopt) << "bytes that do not inflate to the data";
    // A zip bomb's entries: one that declares more than any part the suite reads is not even
    // fetched, and one that inflates past what it declares stops at the declared size.
    EXPECT_EQ(data_of(zip_of(8, deflated, crc, devicelink::kMaxApkPartBytes + 1), std::size_t{1} << 30), "no record");
    EXPECT_EQ(data_of(zip_of(8, deflated, crc, data.size() - 100), 1 << 20), std::nullopt) << "more than declared";
}

}  // namespace
