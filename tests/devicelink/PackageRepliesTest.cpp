/*
 * Checks the readers that turn the text replies of pm, dumpsys, stat and ls into packages and file
 * facts, and the quoting used for the tablet's shell. Captured replies cover the layouts of
 * several Android versions; short literal texts cover the lines a reader must skip. The readers
 * take a whole reply and leave out what they cannot read, so the tests check the number of entries
 * first and then look entries up by package or path.
 */
#include "devicelink/PackageReplies.h"

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

namespace {

std::string Capture(const std::string& name) { return testsupport::ReadFile(std::string(CAPTURE_DIR) + "/" + name); }

// The path can hold "=" itself, as in the folder "~~ur3u-ye7dI8GpfIRkeYy7Q==", so a split at the
// first "=" would cut it short. A package name has none, which makes the last one the separator.
TEST(PackageRepliesTest, PackagePathsTakeThePackageAfterTheLastEquals) {
    const auto packages = devicelink::ReadPackagePaths(Capture("pm-list-packages-f.txt"));
    ASSERT_EQ(packages.size(), 3u);  // the line without a path is skipped
    EXPECT_EQ(packages[0].first, "com.example.game");
    EXPECT_EQ(packages[0].second, "/data/app/~~ur3u-ye7dI8GpfIRkeYy7Q==/com.example.game-bzIOds7vr6jRoCaEw1TacQ==/base.apk");
    EXPECT_EQ(packages[2].first, "com.android.permissioncontroller");
    EXPECT_EQ(packages[2].second, "/apex/com.android.permission/priv-app/PermissionController@331711020/PermissionController.apk");
}

TEST(PackageRepliesTest, DumpBlocksOfAndroid12And13) {
    const auto dumps = devicelink::ReadPackageDump(Capture("dumpsys-package-android12.txt"));
    ASSERT_EQ(dumps.size(), 2u);
    const auto& game = dumps.at("com.example.game");
    EXPECT_EQ(game.version_code, "1");
    EXPECT_EQ(game.version_name, "0.1");
    // The code path is the app's folder here, not the base.apk inside it.
    EXPECT_EQ(game.code_path, "/data/app/~~ur3u-ye7dI8GpfIRkeYy7Q==/com.example.game-bzIOds7vr6jRoCaEw1TacQ==");
    EXPECT_TRUE(game.splits.empty());
    EXPECT_EQ(game.first_install, "2022-09-13 16:14:57");  // at package level (Android 12)
    const auto& split = dumps.at("com.example.split");
    EXPECT_EQ(split.version_code, "4500");
    // The version name holds a blank, so it cannot be cut at the first one as the version code
    // can.
    EXPECT_EQ(split.version_name, "4.5.0 (beta)");
    EXPECT_EQ(split.splits, (std::vector<std::string>{"config.arm64_v8a", "config.xxhdpi"}));
    EXPECT_EQ(split.first_install, "2026-09-01 12:00:00");  // under "User 0:" (Android 13)
    // An error text gives an empty map, so a caller sees an unknown package as an absent key.
    EXPECT_TRUE(devicelink::ReadPackageDump("Unable to find package: x\n").empty());
}

// Android 4.4 (one APK, `versionCode=N targetSdk=N`, no splits) and 7 (a folder, splits).
TEST(PackageRepliesTest, DumpBlocksOfAndroid44And7) {
    const auto kitkat = devicelink::ReadPackageDump(Capture("dumpsys-package-android4.txt"));
    ASSERT_EQ(kitkat.size(), 2u);  // the shared users that follow are no packages
    const auto& reader = kitkat.at("com.example.reader");
    // The code shares its line with targetSdk and has to end at the blank between them.
    EXPECT_EQ(reader.version_code, "40");
    EXPECT_EQ(reader.version_name, "4.0.1");
    // On this version the code path is the APK file itself; the Android 7 block below gives a
    // folder. Code that uses it has to handle both.
    EXPECT_EQ(reader.code_path, "/data/app/com.example.reader-1.apk");
    EXPECT_TRUE(reader.splits.empty());
    EXPECT_EQ(reader.first_install, "2015-06-02 18:40:09");
    EXPECT_EQ(kitkat.at("com.android.settings").version_name, "4.4.2-eng.build.20140311.101512");

    const auto nougat = devicelink::ReadPackageDump(Capture("dumpsys-package-android7.txt"));
    ASSERT_EQ(nougat.size(), 1u);
    const auto& maps = nougat.at("com.example.maps");
    EXPECT_EQ(maps.version_code, "912");
    EXPECT_EQ(maps.version_name, "9.1.2");
    EXPECT_EQ(maps.code_path, "/data/app/com.example.maps-2");
    EXPECT_EQ(maps.splits, (std::vector<std::string>{"config.arm64_v8a", "config.xhdpi"}));
    EXPECT_EQ(maps.first_install, "2017-08-01 14:22:10");
}

// An updated system app: the installed package (its version, its splits) wins over the factory
// copy listed again under "Hidden system packages:".
TEST(PackageRepliesTest, AnUpdatedSystemAppIsTheInstalledPackage) {
    const auto dumps = devicelink::ReadPackageDump(Capture("dumpsys-package-hidden-system-android13.txt"));
    // The package is listed twice in the reply but must give one entry.
    ASSERT_EQ(dumps.size(), 1u);
    const auto& chrome = dumps.at("com.android.chrome");
    EXPECT_EQ(chrome.version_code, "619911933");
    EXPECT_EQ(chrome.version_name, "120.0.6099.193");
    EXPECT_EQ(chrome.splits, (std::vector<std::string>{"config.arm64_v8a", "config.en", "config.xxhdpi"}));
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // path begins with /data/app/, where the updated copy lives.
    EXPECT_EQ(chrome.code_path.rfind("/data/app/", 0), 0u) << chrome.code_path;
}

TEST(PackageRepliesTest, StatLinesAndShellQuoting) {
    // A line is size, time and then the path up to the line end, blanks included. The error line,
    // the line with "x" for a time and the empty line are skipped; the last line loses its CR, or
    // "/z" would not be found.
    const auto facts = devicelink::ReadStatLines("2518 1700000122 /data/app/a b/base.apk\nstat: 'x': No such file\n12 x /y\n\n7 8 /z\r\n");
    ASSERT_EQ(facts.size(), 2u);
    EXPECT_EQ(facts.at("/data/app/a b/base.apk").size, 2518u);
    EXPECT_EQ(facts.at("/data/app/a b/base.apk").modified, 1700000122);
    EXPECT_EQ(facts.at("/z").size, 7u);
    // A single quote cannot stand inside single quotes in a shell, so the quoting closes them,
    // adds an escaped quote and opens them again.
    EXPECT_EQ(devicelink::TabletShellQuoted("it's"), R"('it'\''s')");
}

// Both layouts of `ls -l` as Android 4.4 and 7 print them for the route's files.
TEST(PackageRepliesTest, LongListingsOfAndroid44And7) {
    // These keys are bare file names, while the toybox listing below is keyed by whole path, so
    // the folder has to be known from elsewhere.
    const auto toolbox = devicelink::ReadLsLongLines(Capture("ls-l-toolbox-android4.txt"));
    ASSERT_EQ(toolbox.size(), 2u);
    EXPECT_EQ(toolbox.at("com.example.reader-1.apk").size, 1234567u);
    EXPECT_EQ(toolbox.at("com.example.notes-1.apk").size, 98765u);
    const auto toybox = devicelink::ReadLsLongLines(Capture("ls-l-toybox-android7.txt"));
    ASSERT_EQ(toybox.size(), 2u);
    EXPECT_EQ(toybox.at("/data/app/com.example.maps-2/split_config.xhdpi.apk").size, 412009u);
    EXPECT_EQ(toybox.at("/data/app/com.example.maps-2/base.apk").modified, toybox.at("/data/app/com.example.maps-2/split_config.xhdpi.apk").modified);
}

// Both layouts of `ls -l`: toybox (link count, whole path) and toolbox (none, last part only);
// folders, links, totals and errors are no files.
TEST(PackageRepliesTest, LongListings) {
    // Three of the eight lines are files. The folder line has no size column, and "many" is no
    // size, so that line is dropped instead of being read as 0 bytes.
    const auto facts = devicelink::ReadLsLongLines(
        "total 2920\n"
        "-rw-r--r-- 1 system system 2989568 2017-09-14 10:12 /data/app/com.a-1/base.apk\n"
        "-rw-r--r-- system   system    1234567 2014-03-11 09:15 com.b-1.apk\r\n"
        "-rw-r--r-- root     root          12 2014-03-11 09:15 a name with blanks.apk\n"
        "drwxr-xr-x system   system            2014-03-11 09:15 lib\n"
        "lrwxrwxrwx 1 root root 21 2017-09-14 10:12 /sdcard -> /storage/self/primary\n"
        "ls: /data/app/x.apk: No such file or directory\n"
        "-rw-r--r-- 1 system system many 2017-09-14 10:12 /bad\n");
    ASSERT_EQ(facts.size(), 3u);
    EXPECT_EQ(facts.at("/data/app/com.a-1/base.apk").size, 2989568u);
    // The listing gives no zone and is read as UTC: 17423 days of 86400 seconds, plus 36720 for
    // 10:12.
    EXPECT_EQ(facts.at("/data/app/com.a-1/base.apk").modified, 1505383920);  // 2017-09-14 10:12 UTC
    EXPECT_EQ(facts.at("com.b-1.apk").size, 1234567u);
    EXPECT_EQ(facts.at("a name with blanks.apk").size, 12u);
}

}  // namespace
