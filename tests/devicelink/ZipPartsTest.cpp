#include "devicelink/ZipParts.h"

#include <gtest/gtest.h>

#include "platform/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace {

// aapt's badging of a zip file, or nothing when aapt fails.
std::string Badging(const std::string& path) {
    auto pipe = platform::CreatePipe();
    platform::SpawnRequest request;
    request.argv = {"aapt", "dump", "badging", path};
    request.stdout_fd = pipe->write.Get();
    auto child = platform::ChildProcess::Spawn(request);
    pipe->write.Reset();
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe->read.Get(), buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    child->Wait(platform::kInfinite);
    return out;
}

// A large APK (8 MiB of padding) read by ranges: the small zip of its manifest, resource table
// and icon reads in aapt as the whole APK does, for a few kilobytes read.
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
    std::vector<devicelink::ZipEntry> directory;
    const auto zip = devicelink::FetchZipParts(reader, apk.size(), {"AndroidManifest.xml", "resources.arsc", "res/drawable/ic.png", "absent"},
                                               &directory);
    ASSERT_TRUE(zip);
    EXPECT_LT(read_bytes, 128u * 1024);
    EXPECT_EQ(reads, 4);  // the tail with the directory, then one read per entry found
    EXPECT_GE(directory.size(), 4u);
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
    EXPECT_FALSE(devicelink::FetchZipParts([](std::uint64_t, std::uint64_t) { return std::nullopt; }, apk.size(), {"AndroidManifest.xml"}));
}

}  // namespace
