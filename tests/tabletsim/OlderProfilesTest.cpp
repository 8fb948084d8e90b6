// The Android 4.4 and 7 profiles as the real adb 29 meets them: what each adbd offers, the
// tools and output layouts of each age, where each keeps its APKs.
#include <gtest/gtest.h>

#include <regex>

#include "tests/support/RealAdb.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace {

using testsupport::AdbRun;
using tabletsim::TabletProfile;

// The pattern has to cover the whole text, not a part of it. A dot matches neither CR nor LF in
// this regex grammar, which is why the patterns below skip lines with (.|\n)* or (.|\r\n)*.
bool Matches(const std::string& text, const std::string& pattern) { return std::regex_match(text, std::regex(pattern)); }

std::string Apk(const std::string& name) { return std::string(TEST_APK_DIR) + "/" + name; }

class OlderProfileTest : public ::testing::Test {
protected:
    // The app is added before the tablet starts, so it is there from the first command on. A
    // failed ASSERT leaves only this method, so the tests wrap the call in ASSERT_NO_FATAL_FAILURE
    // to stop as well.
    void Start(TabletProfile profile) {
        tabletsim::SimulatedTabletOptions options;
        options.adb_server_port = adb.ServerPort();
        options.profile = profile;
        tablet = std::make_unique<tabletsim::SimulatedTablet>(options);
        tabletsim::AppPackage notes;
        notes.package = "com.ruroz.notes";
        notes.version_name = "2.1";
        notes.version_code = 21;
        notes.apk_bytes = testsupport::ReadFile(Apk("notes.apk"));
        tablet->State().AddPackage(notes);
        ASSERT_TRUE(tablet->Start());
        ASSERT_TRUE(adb.WaitForDevices({tablet->Serial() + "\tdevice"}));
    }
    AdbRun Shell(const std::string& command) const { return adb.Run({"shell", command}); }

    // Declared before the tablet and so destroyed after it: the tablet ends while its adb server
    // is still there.
    testsupport::RealAdb adb;
    std::unique_ptr<tabletsim::SimulatedTablet> tablet;
};

// Android 4.4: no features, the shell in a pty (CR LF, no exit code), toolbox without stat,
// block-only dd and an ls -l without link counts, one APK file an app, the 4.4 dumpsys.
TEST_F(OlderProfileTest, Android44) {
    ASSERT_NO_FATAL_FAILURE(Start(TabletProfile::kLegacy));
    EXPECT_EQ(adb.Run({"features"}).out, "");
    EXPECT_EQ(Shell("getprop ro.build.version.sdk").out, "19\r\n");
    // The error text is expected in the standard output and the exit code is 0, so a caller can
    // tell a missing tool only by reading the text.
    const AdbRun missing = Shell("stat -c %s /data/app/com.ruroz.notes-1.apk");
    EXPECT_EQ(missing.out, "stat: not found\r\n");
    EXPECT_EQ(missing.exit_code, 0) << "a legacy shell carries no exit code";
    EXPECT_EQ(Shell("pm list packages -f -3").out, "package:/data/app/com.ruroz.notes-1.apk=com.ruroz.notes\r\n");
    const std::string size = std::to_string(testsupport::ReadFile(Apk("notes.apk")).size());
    EXPECT_TRUE(Matches(Shell("ls -l /data/app/com.ruroz.notes-1.apk").out,
                        "-rw-r--r-- system   system   +" + size + " 20[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2} com\\.ruroz\\.notes-1\\.apk\r\n"));
    EXPECT_EQ(Shell("dd if=/data/app/com.ruroz.notes-1.apk bs=1 count=1 iflag=skip_bytes").out, "dd: unknown operand iflag\r\n");
    EXPECT_NE(adb.Run({"exec-out", "echo hi"}).exit_code, 0) << "no exec: before Android 5";
    const std::string dump = Shell("dumpsys package com.ruroz.notes").out;
    // The line breaks on both sides pin the whole line: a further field such as minSdk, which the
    // Android 7 dump has, would fail here.
    EXPECT_NE(dump.find("\r\n    versionCode=21 targetSdk=19\r\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\r\n    firstInstallTime="), std::string::npos) << dump;
    EXPECT_EQ(dump.find("splits="), std::string::npos) << dump;
    // The optional parts let a size read 5G or 5.0G. Used and free add up to the size: 2 + 3 = 5.
    EXPECT_TRUE(Matches(Shell("df").out, "Filesystem +Size +Used +Free +Blksize\r\n(.|\r\n)*/data +5\\.?0?G +2\\.?0?G +3\\.?0?G +4096\r\n(.|\r\n)*"));
}

// Android 7: shell_v2 and cmd but not stat_v2, toybox of its age (stat, ls -l with link counts,
// df -h, but no dd iflag), /data/app/<package>-1/ alternating with -2, the 7 dumpsys.
TEST_F(OlderProfileTest, Android7) {
    ASSERT_NO_FATAL_FAILURE(Start(TabletProfile::kNougat));
    EXPECT_EQ(adb.Run({"features"}).out, "shell_v2\ncmd\n");
    // 127 is the shell's status for a command it can't find; here it reaches adb's own exit code,
    // which the 4.4 shell can't do.
    EXPECT_EQ(Shell("nosuch").exit_code, 127);
    EXPECT_EQ(Shell("getprop ro.build.version.release").out, "7.1.2\n");
    EXPECT_EQ(Shell("pm list packages -f -3").out, "package:/data/app/com.ruroz.notes-1/base.apk=com.ruroz.notes\n");
    const std::string apk = testsupport::ReadFile(Apk("notes.apk"));
    EXPECT_EQ(Shell("stat -c %s /data/app/com.ruroz.notes-1/base.apk").out, std::to_string(apk.size()) + "\n");
    // With an operand it doesn't know, dd writes no data and its complaint goes to /dev/null. The
    // caller gets an empty result, not bytes from a wrong offset.
    EXPECT_EQ(adb.Run({"exec-out", "dd if=/data/app/com.ruroz.notes-1/base.apk bs=65536 skip=10 count=5 iflag=skip_bytes,count_bytes 2>/dev/null"}).out, "");
    // Whole blocks work: skip=1 of 512 starts at byte 512 and count=2 gives 1024 bytes, so bytes
    // 512 to 1535 of the APK must come back unchanged.
    EXPECT_EQ(adb.Run({"exec-out", "dd if=/data/app/com.ruroz.notes-1/base.apk bs=512 skip=1 count=2 2>/dev/null"}).out, apk.substr(512, 1024));
    // The percentage is of used plus available: 7.8 of 24.8 is 31.5, shown as 32%.
    EXPECT_TRUE(Matches(Shell("df -h").out, "Filesystem +Size +Used +Avail +Use% +Mounted on\n(.|\n)*\n/dev/block/mmcblk0p41 +24G +7\\.8G +17G +32% /data\n(.|\n)*"))
        << Shell("df -h").out;
    const std::string dump = Shell("dumpsys package com.ruroz.notes").out;
    EXPECT_NE(dump.find("\n    versionCode=21 minSdk=21 targetSdk=25\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\n    splits=[base]\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("\n    firstInstallTime="), std::string::npos) << dump;

    // Installing over the app moves it from the -1 folder to -2, and the old path is no longer
    // listed. A path read before a reinstall can't be used after it.
    const AdbRun reinstall = adb.Run({"install", "-r", Apk("notes.apk")});
    EXPECT_EQ(reinstall.out, "Performing Streamed Install\nSuccess\n") << reinstall.err;
    EXPECT_EQ(tablet->State().ApkPaths("com.ruroz.notes"), (std::vector<std::string>{"/data/app/com.ruroz.notes-2/base.apk"}));
}

}  // namespace
