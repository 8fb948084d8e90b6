// A large APK kept as its real entries and a count of zeros: still a zip every tool reads, with
// the same app inside, read by any range as if it were whole.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/TempFolder.h"
#include "tools/tabletsim/StoredFile.h"

namespace {

TEST(PaddedApkTest, StaysAZipWithTheSameAppAndReadsByRanges) {
    const std::string apk = testsupport::ReadFile(std::string(TEST_APK_DIR) + "/maps.apk");
    ASSERT_GT(apk.size(), 100u);
    const tabletsim::StoredFile padded = tabletsim::PaddedApk(apk, 3'000'000);
    EXPECT_EQ(padded.Size(), 3'000'000u);
    EXPECT_GT(padded.zeros, 2'900'000u);
    const std::string whole = padded.Whole();
    ASSERT_EQ(whole.size(), 3'000'000u);
    EXPECT_EQ(whole.substr(0, 1000), apk.substr(0, 1000));  // the entries stay where they were

    testsupport::TempFolder folder;
    testsupport::WriteFile(folder / "padded.apk", whole);
    const std::string quiet = " >/dev/null 2>&1";
    EXPECT_EQ(std::system(("7z t " + (folder / "padded.apk") + quiet).c_str()), 0);  // every CRC holds
    const auto badging = [&](const std::string& path) {
        const std::string out = (folder / "badging.txt");
        if (std::system(("aapt dump badging " + path + " > " + out + " 2>/dev/null").c_str()) != 0) return std::string();
        return testsupport::ReadFile(out);
    };
    testsupport::WriteFile(folder / "plain.apk", apk);
    EXPECT_EQ(badging((folder / "padded.apk")), badging((folder / "plain.apk")));

    // Ranges across the parts, at the end, past it.
    for (const auto& [offset, length] : std::vector<std::pair<std::uint64_t, std::uint64_t>>{
             {0, 10}, {padded.head.size() - 5, 20}, {padded.head.size() + padded.zeros - 7, 30}, {2'999'990, 100}, {3'000'000, 5}})
        EXPECT_EQ(padded.Range(offset, length), whole.substr(offset, length)) << offset;
}

TEST(PaddedApkTest, WhatCannotBePaddedStaysAsItIs) {
    const std::string apk = testsupport::ReadFile(std::string(TEST_APK_DIR) + "/maps.apk");
    for (const auto& [bytes, size] : std::vector<std::pair<std::string, std::uint64_t>>{
             {std::string(5000, 'A'), 100000}, {apk, apk.size()}, {apk, apk.size() + 10}, {apk + "x", apk.size() + 100000}}) {
        const tabletsim::StoredFile file = tabletsim::PaddedApk(bytes, size);
        EXPECT_EQ(file.zeros, 0u);
        EXPECT_EQ(file.Whole(), bytes);
    }
}

}  // namespace
