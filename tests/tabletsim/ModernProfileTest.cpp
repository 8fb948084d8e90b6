// The modern profile as the real adb 29 meets it: shell protocol v2, streamed installs,
// toybox and framework output formats, randomised APK folders, no companion.
#include <gtest/gtest.h>

#include <sys/socket.h>

#include <regex>

#include "platform/LoopbackSocket.h"
#include "tests/support/Loopback.h"
#include "tests/support/RealAdb.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace {

using testsupport::AdbRun;

// The whole text has to match, not a part of it. A dot does not match a line break here, which is
// why patterns over several lines use (.|\n)*.
bool Matches(const std::string& text, const std::string& pattern) { return std::regex_match(text, std::regex(pattern)); }

std::string Apk(const std::string& name) { return std::string(TEST_APK_DIR) + "/" + name; }

class ModernProfileTest : public ::testing::Test {
protected:
    // The lambda reads the server port from adb, so adb has to be declared before tablet: members
    // are built in the order of their declaration. They are destroyed in reverse, so the tablet
    // goes before its adb server.
    ModernProfileTest() : tablet([this] {
        tabletsim::SimulatedTabletOptions options;
        options.adb_server_port = adb.ServerPort();
        options.profile = tabletsim::TabletProfile::kModern;
        return options;
    }()) {}
    void SetUp() override {
        tabletsim::AppPackage split;
        split.package = "com.example.split";
        split.version_name = "4.1";
        split.version_code = 41;
        split.apk_bytes = testsupport::ReadFile(Apk("maps.apk"));
        // The xhdpi split comes first here, yet the path test expects arm64_v8a first: the
        // tablet's listing does not follow the order in which splits were added.
        split.splits = {{"config.xhdpi", std::string(3000, 'x')}, {"config.arm64_v8a", std::string(5000, 'y')}};
        tablet.State().AddPackage(split);
        tabletsim::AppPackage settings;
        settings.package = "com.android.settings";
        settings.system = true;
        tablet.State().AddPackage(settings);
        ASSERT_TRUE(tablet.Start());
        // A failed assertion in SetUp keeps the test body from running, so each test can count on
        // a tablet that adb already lists as ready.
        ASSERT_TRUE(adb.WaitForDevices({tablet.Serial() + "\tdevice"}));
    }
    // The command travels as one argument, so quotes and redirections such as 2>/dev/null reach
    // the tablet's shell and are not acted on by the PC.
    AdbRun Shell(const std::string& command) const { return adb.Run({"shell", command}); }

    testsupport::RealAdb adb;
    tabletsim::SimulatedTablet tablet;
    testsupport::TempFolder local;
};

TEST_F(ModernProfileTest, ShellCarriesExitCodesAndTheShellUserMayNotListApps) {
    const AdbRun features = adb.Run({"features"});
    for (const char* feature : {"shell_v2", "cmd", "stat_v2", "abb_exec"}) EXPECT_NE(features.out.find(feature), std::string::npos) << feature;
    const AdbRun denied = Shell("ls /data/app/");
    EXPECT_EQ(denied.exit_code, 1);
    EXPECT_EQ(denied.err, "ls: /data/app/: Permission denied\n");
    // 127 is the usual shell code for a command that was not found; it gets here because shell
    // protocol v2 carries the exit code.
    EXPECT_EQ(Shell("nosuch").exit_code, 127);
    EXPECT_EQ(Shell("getprop ro.product.model").out, "Ruroz Pad 11\n");
}

TEST_F(ModernProfileTest, InstallsStreamAndFailuresGoToStderr) {
    const AdbRun first = adb.Run({"install", Apk("chess.apk")});
    EXPECT_EQ(first.exit_code, 0);
    EXPECT_EQ(first.out, "Performing Streamed Install\nSuccess\n");
    const AdbRun again = adb.Run({"install", Apk("chess.apk")});
    EXPECT_EQ(again.exit_code, 1);
    EXPECT_EQ(again.err, "adb: failed to install " + Apk("chess.apk") + ": Failure [INSTALL_FAILED_ALREADY_EXISTS]\n");
    EXPECT_EQ(adb.Run({"install", "-r", Apk("chess.apk")}).exit_code, 0);
    // A reinstall moves the app to new random folders with a newer time.
    EXPECT_EQ(adb.Run({"uninstall", "com.example.chess"}).out, "Success\n");
    const AdbRun gone = adb.Run({"uninstall", "com.example.chess"});
    EXPECT_EQ(gone.out, "Failure [DELETE_FAILED_INTERNAL_ERROR]\n");
    EXPECT_EQ(gone.exit_code, 1);
}

// adb install-multiple: a session, a write per file, the commit; the files land beside each
// other, byte for byte.
TEST_F(ModernProfileTest, ASplitSetInstallsAsOneApp) {
    testsupport::WriteFile(local / "base.apk", testsupport::ReadFile(Apk("chess.apk")));
    // This split is plain filler and no APK, and the install below still succeeds: the session
    // takes a split's bytes without reading them as a package.
    testsupport::WriteFile(local / "split_config.xhdpi.apk", std::string(70000, 'z'));
    const AdbRun run = adb.Run({"install-multiple", local / "base.apk", local / "split_config.xhdpi.apk"});
    EXPECT_EQ(run.exit_code, 0) << run.err;
    EXPECT_EQ(run.out, "Success\n");
    const auto paths = tablet.State().ApkPaths("com.example.chess");
    ASSERT_EQ(paths.size(), 2u);
    EXPECT_EQ(tablet.State().File(paths[0]), testsupport::ReadFile(Apk("chess.apk")));
    EXPECT_EQ(tablet.State().File(paths[1]), std::string(70000, 'z'));
    EXPECT_TRUE(paths[1].ends_with("/split_config.xhdpi.apk"));
    const AdbRun again = adb.Run({"install-multiple", local / "base.apk", local / "split_config.xhdpi.apk"});
    EXPECT_EQ(again.exit_code, 1);
    // Only the presence of the failure text counts here, on either stream, so both are joined
    // before the search.
    EXPECT_NE((again.out + again.err).find("Failure [INSTALL_FAILED_ALREADY_EXISTS]"), std::string::npos) << again.out << again.err;
}

TEST_F(ModernProfileTest, PackagesLiveInRandomFoldersWithTheirSplits) {
    // Each random part has the shape of 16 bytes in URL-safe base64: 21 characters carry 126 bits,
    // and the last one carries the remaining 2, so it can only be A, Q, g or w before the "==".
    const std::string folder = "/data/app/~~[A-Za-z0-9_-]{21}[AQgw]==/com\\.example\\.split-[A-Za-z0-9_-]{21}[AQgw]==";
    EXPECT_TRUE(Matches(Shell("pm list packages -f -3").out, "package:" + folder + "/base\\.apk=com\\.example\\.split\n"));
    EXPECT_EQ(Shell("pm list packages -s").out, "package:com.android.settings\n");
    EXPECT_EQ(Shell("pm list packages -f -s").out, "package:/system/app/Settings/Settings.apk=com.android.settings\n");
    const std::string paths = Shell("pm path com.example.split").out;
    // The group catches the folder of the base APK and \1 demands the same text again, so splits
    // in another random folder would fail the match.
    EXPECT_TRUE(Matches(paths, "package:(" + folder + ")/base\\.apk\npackage:\\1/split_config\\.arm64_v8a\\.apk\n"
                               "package:\\1/split_config\\.xhdpi\\.apk\n")) << paths;
    EXPECT_EQ(Shell("pm path com.example.none").exit_code, 1);

    // "package:" is 8 characters long; what follows up to the first line break is the path of the
    // base APK, used by all the reads below.
    const std::string base = paths.substr(8, paths.find('\n') - 8);
    ASSERT_EQ(adb.Run({"pull", base, local / "base.apk"}).exit_code, 0);
    EXPECT_EQ(testsupport::ReadFile(local / "base.apk"), testsupport::ReadFile(Apk("maps.apk")));
    // Byte ranges as an APK reader takes them.
    const std::string apk = testsupport::ReadFile(Apk("maps.apk"));
    // One block of 1000 after skipping one block gives bytes 1000 to 1999. Dropping stderr keeps
    // dd's summary out of the compared bytes.
    EXPECT_EQ(adb.Run({"exec-out", "dd if=" + base + " bs=1000 skip=1 count=1 2>/dev/null"}).out, apk.substr(1000, 1000));
    // With these flags skip and count are bytes and not blocks of 65536, so the result is the 37
    // bytes from offset 100.
    EXPECT_EQ(adb.Run({"exec-out", "dd if=" + base + " bs=65536 skip=100 count=37 iflag=skip_bytes,count_bytes 2>/dev/null"}).out,
              apk.substr(100, 37));
    const AdbRun counted = Shell("dd if=" + base + " bs=1000 count=2 of=/dev/null");
    // The two record lines take 15 and 16 characters and "2000 bytes" takes 10, which makes 41.
    // The rest of the summary is left out of the comparison.
    EXPECT_EQ(counted.err.substr(0, 41), "2+0 records in\n2+0 records out\n2000 bytes");
    EXPECT_EQ(counted.out, "");
    // 22 bytes is the size of a zip's end record when it has no comment, the place where a zip
    // reader starts.
    EXPECT_EQ(adb.Run({"exec-out", "tail -c 22 " + base}).out, apk.substr(apk.size() - 22));
    EXPECT_EQ(Shell("stat -c '%s' " + base).out, std::to_string(apk.size()) + "\n");
    EXPECT_TRUE(Matches(Shell("ls -l " + base).out, "-rw-r--r-- 1 system system " + std::to_string(apk.size()) +
                                                      " 20[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2} " + folder + "/base\\.apk\n"));
}

TEST_F(ModernProfileTest, PropertiesStorageAndPackageDumpsInRealFormats) {
    const std::string properties = Shell("getprop").out;
    EXPECT_EQ(properties.substr(0, 26), "[DEVICE_PROVISIONED]: [1]\n");  // sorted by byte value
    // This value runs over a line break, so a parser that takes each line as one property would
    // cut it short.
    EXPECT_NE(properties.find("[persist.sys.boot.reason.history]: [reboot,1701999000\nreboot,shell,"), std::string::npos);
    EXPECT_NE(properties.find("[ro.build.version.release]: [13]\n"), std::string::npos);

    const std::string df = Shell("df").out;
    EXPECT_TRUE(Matches(df.substr(0, df.find('\n')), "Filesystem +1K-blocks +Used +Available Use% Mounted on")) << df;
    // The figures agree with each other: 29504616 used and 85728348 available make 115232964, and
    // the used share of 25.6 percent is shown as 26.
    EXPECT_TRUE(Matches(df, "(.|\n)*\n/dev/block/dm-45 +115232964 +29504616 +85728348 +26% /data\n(.|\n)*")) << df;
    EXPECT_NE(df.back(), '\n');

    const std::string dump = Shell("dumpsys package com.example.split").out;
    // The pieces must appear in this order, each at its exact indentation, while the (.|\n)*
    // between them lets other lines of the dump pass.
    EXPECT_TRUE(Matches(dump, "(.|\n)*\nPackages:\n  Package \\[com\\.example\\.split\\] \\([0-9a-f]{7}\\):\n(.|\n)*"
                              "\n    versionCode=41 minSdk=21 targetSdk=33\n(.|\n)*\n    versionName=4\\.1\n(.|\n)*"
                              "\n    User 0: [^\n]*\n      firstInstallTime=20[0-9-]{8} [0-9:]{8}\n(.|\n)*")) << dump;
    EXPECT_EQ(Shell("dumpsys package com.example.none").out, "Unable to find package: com.example.none\n");
}

TEST_F(ModernProfileTest, TheCompanionInstallsButNeverRuns) {
    ASSERT_EQ(adb.Run({"install", std::string(PROGRAM_DIR) + "/DuzorireZizevu.apk"}).exit_code, 0);
    const AdbRun start = Shell("am startservice com.diduvadu.socket/.ZUZAService");
    EXPECT_EQ(start.out, "Starting service: Intent { cmp=com.diduvadu.socket/.ZUZAService }\n");
    EXPECT_EQ(start.err, "Error: Not found; no service started.\n");
    EXPECT_FALSE(tablet.State().CompanionRunning());
    // The forward is set up; a connection through it is refused at once.
    const int port = testsupport::UnusedPort();
    ASSERT_EQ(adb.Run({"forward", "tcp:" + std::to_string(port), "tcp:20000"}).exit_code, 0);
    const platform::UniqueFd connection = platform::ConnectToLoopback(port);
    if (connection.Valid()) {
        char byte;
        // The adb server on the PC may accept the connection before the tablet refuses it. A close
        // gives 0 and a reset gives -1, and both count as refused; a received byte would not.
        EXPECT_LE(::recv(connection.Get(), &byte, 1, 0), 0);
    }
}

}  // namespace
