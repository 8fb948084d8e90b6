#include "apps/BackupList.h"

#include <gtest/gtest.h>

#include "common/PathComponent.h"

namespace {

TEST(BackupListTest, ListingsGiveCleanApkNamesOnly) {
    struct Case {
        const char* listing;
        std::vector<std::string> names;
    } cases[] = {
        {"a.apk\nb.apk\n", {"a.apk", "b.apk"}},
        {"a.apk\r\nb.apk\r\n", {"a.apk", "b.apk"}},  // CR LF: no CR in the names
        {"  a.apk  \n\nlast.apk", {"a.apk", "last.apk"}},
        {"", {}},
        {"\r\n\r\n", {}},
        {"opendir failed, Permission denied\n", {}},
        {"com.example.app-1\ncom.other-2\n", {}},  // per-app folders of newer Android
        {"..\n.\n../../x.apk\na/b.apk\nok.apk\n", {"ok.apk"}},
        {"x.apk\" \"/tmp/y.apk\nit's a 安装.apk\nUPPER.APK\n", {"it's a 安装.apk", "UPPER.APK"}},
        {"tab\there.apk\nnul\x01.apk\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(apps::BackupNamesFromListing(c.listing), c.names) << c.listing;
}

TEST(BackupListTest, SinglePathComponents) {
    for (const char* name : {"a.apk", "it's \"x\" 安装", " blank ", "..a", "a..", "-rf"}) EXPECT_TRUE(common::IsSinglePathComponent(name)) << name;
    for (const char* name : {"", ".", "..", "a/b", "/", "a\nb", "a\x7f", "x\" \"/tmp/y"}) EXPECT_FALSE(common::IsSinglePathComponent(name)) << name;
    EXPECT_FALSE(common::IsSinglePathComponent(std::string_view("a\0b", 3)));
}

TEST(BackupListTest, OnlyAPulledLineWithItsByteCountIsAPull) {
    struct Case {
        const char* output;
        // nullopt means no pull is proven. A count too large for 64 bits, like the 23-digit one
        // below, also gives nullopt rather than a clamped number.
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"/data/app/a.apk: 1 file pulled, 0 skipped. 2.8 MB/s (150000 bytes in 0.051s)\n", 150000},
        {"[ 50%] /data/app/a.apk\r/data/app/a.apk: 1 file pulled. 0.1 MB/s (7 bytes in 0.001s)\n", 7},
        {"adb: error: remote object '/data/app/missing.apk' does not exist\n", std::nullopt},
        {"adb: error: failed to read copy response\n", std::nullopt},
        {"", std::nullopt},
        {"Success.apk: 1 file pulled, 0 skipped. (x bytes in 1s)\n", std::nullopt},
        {"a.apk: 1 file pulled, 0 skipped. 1 MB/s (99999999999999999999999 bytes in 1s)\n", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(apps::PulledBytes(c.output), c.bytes) << c.output;
}

}  // namespace
