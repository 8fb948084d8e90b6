/*
 * Drives a simulated tablet with the real adb program and compares what adb prints and returns
 * with what the tablet's state then holds. The fixture gives each of its tests its own adb server
 * and one connected tablet; faults such as a failing install or a dropped link are set on the
 * tablet's state before the command that should meet them. The link tests build their own server
 * and tablets, because they need two of them or a private sysfs root. The scenario tests and the
 * USB folder test need no adb at all.
 */
#include "tools/tabletsim/SimulatedTablet.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <regex>
#include <set>
#include <thread>

#include "devicelink/AdbClient.h"
#include "devicelink/AdbPresence.h"
#include "platform/UsbAdbInterfaces.h"
#include "tools/tabletsim/SysfsUsbDevice.h"
#include "tests/support/RealAdb.h"
#include "tests/support/WaitUntil.h"
#include "tools/tabletsim/AdbDevice.h"
#include "tools/tabletsim/Scenario.h"

namespace {

using testsupport::AdbRun;
using testsupport::RealAdb;

// Tablets on the same server need different USB ports, so the test with two of them passes "1-2"
// for the second. All other options keep their defaults.
tabletsim::SimulatedTabletOptions OptionsFor(int server_port, const std::string& usb_port = "1-1") {
    tabletsim::SimulatedTabletOptions options;
    options.adb_server_port = server_port;
    options.usb_port = usb_port;
    return options;
}

// Used where adb's output holds speeds and times that differ from run to run. The whole output
// must fit, so an unexpected extra line fails the test too.
bool Matches(const std::string& text, const std::string& pattern) { return std::regex_match(text, std::regex(pattern)); }

// Member order matters: the tablet's options read the server port from adb, so adb is built first,
// and it is destroyed after the tablet that is connected to it.
class SimulatorTest : public ::testing::Test {
protected:
    SimulatorTest() : tablet(OptionsFor(adb.ServerPort())) {}
    // The start is here and not in the constructor because ASSERT can't be used there; a failure
    // here also skips the test body. Waiting for the listing matters, since a command sent earlier
    // could find no device.
    void SetUp() override {
        ASSERT_TRUE(tablet.Start());
        ASSERT_TRUE(adb.WaitForDevices({tablet.Serial() + "\tdevice"}));
    }
    std::string Apk(const std::string& name) const { return std::string(TEST_APK_DIR) + "/" + name; }

    RealAdb adb;
    tabletsim::SimulatedTablet tablet;
    testsupport::TempFolder local;
};

// aapt leaves apostrophes in values unescaped: they are part of the text, not its end.
TEST_F(SimulatorTest, InstallKeepsApostrophesInTexts) {
    ASSERT_EQ(adb.Run({"install", "-r", Apk("quotes.apk")}).exit_code, 0);
    const auto packages = tablet.State().Packages();
    const auto quotes = std::find_if(packages.begin(), packages.end(), [](const auto& p) { return p.package == "com.example.quotes"; });
    ASSERT_NE(quotes, packages.end());
    // A reader that ended a value at the first apostrophe would give "It" for the label and for
    // the version name.
    EXPECT_EQ(quotes->label, "It's \"Time\"");
    EXPECT_EQ(quotes->version_name, "It's 2");
    EXPECT_EQ(quotes->version_code, 9u);
}

// Follows an install by push: the APK is copied to the tablet's temporary folder, installed from
// there, and the copy is removed. The state is checked as well as the output, since adb's text
// alone doesn't show what was read from the APK.
TEST_F(SimulatorTest, InstallReadsTheApkAndCleansUp) {
    const AdbRun run = adb.Run({"install", "-r", Apk("demo.apk")});
    EXPECT_EQ(run.exit_code, 0);
    EXPECT_TRUE(Matches(run.out, "Performing Push Install\n.*demo\\.apk: 1 file pushed, 0 skipped\\. [0-9.]+ MB/s "
                                 "\\([0-9]+ bytes in [0-9.]+s\\)\nSuccess\n"))
        << run.out;
    bool found = false;
    for (const auto& package : tablet.State().Packages()) {
        if (package.package != "com.example.demo") continue;
        found = true;
        EXPECT_EQ(package.label, "Demo App");
        EXPECT_EQ(package.version_code, 12u);
        EXPECT_EQ(package.version_name, "1.2 beta");
        // A PNG begins with the byte 0x89 and then the letters "PNG", so the comparison starts at
        // the second byte.
        EXPECT_EQ(package.icon_png.substr(1, 3), "PNG");
    }
    EXPECT_TRUE(found);
    // The pushed copy must be gone while the installed APK is in place under its package name with
    // the suffix -1.
    EXPECT_FALSE(tablet.State().File("/data/local/tmp/demo.apk"));
    EXPECT_TRUE(tablet.State().File("/data/app/com.example.demo-1.apk"));

    // Without -r an installed package stays; a failure still exits 0.
    EXPECT_TRUE(Matches(adb.Run({"install", Apk("demo.apk")}).out, "(.|\n)*\nFailure \\[INSTALL_FAILED_ALREADY_EXISTS\\]\n"));
    // The fault's text comes back as the reason in the brackets. The next install uses -r and
    // another package, so it can't fail for being there already.
    tabletsim::TabletFaults faults;
    faults.install_failure = "INSTALL_FAILED_INSUFFICIENT_STORAGE";
    tablet.State().SetFaults(faults);
    const AdbRun failed = adb.Run({"install", "-r", Apk("reader.apk")});
    EXPECT_EQ(failed.exit_code, 0);
    EXPECT_TRUE(Matches(failed.out, "(.|\n)*\nFailure \\[INSTALL_FAILED_INSUFFICIENT_STORAGE\\]\n")) << failed.out;
}

// adb's own output judged by the install verdict: a package file named "Success.apk" that
// fails to install is not installed.
TEST_F(SimulatorTest, TheInstallVerdictReadsAdbsResultLine) {
    // adb repeats the file name in its push line, so the output contains "Success" although the
    // install fails. A verdict that looked for the word anywhere would be wrong here.
    const std::string named_success = local / "Success.apk";
    std::filesystem::copy_file(Apk("reader.apk"), named_success);
    tabletsim::TabletFaults faults;
    faults.install_failure = "INSTALL_FAILED_INVALID_APK";
    tablet.State().SetFaults(faults);
    const AdbRun failed = adb.Run({"install", "-r", named_success});
    ASSERT_NE(failed.out.find("Success.apk: 1 file pushed"), std::string::npos) << failed.out;
    EXPECT_FALSE(devicelink::IsInstalledOutput(failed.out)) << failed.out;
    // SetFaults replaces the whole set, so an empty one ends the failure, and the same file now
    // installs.
    tablet.State().SetFaults({});
    EXPECT_TRUE(devicelink::IsInstalledOutput(adb.Run({"install", "-r", named_success}).out));
    // Without -r a package that is present is answered with a Failure line, yet the verdict counts
    // it as installed, because the app is on the tablet.
    EXPECT_TRUE(devicelink::IsInstalledOutput(adb.Run({"install", named_success}).out));  // already there
    // A manifest naming the package "../../x" is refused, as a tablet refuses it.
    EXPECT_TRUE(Matches(adb.Run({"install", Apk("hostile.apk")}).out, "(.|\n)*\nFailure \\[INSTALL_PARSE_FAILED_BAD_PACKAGE_NAME\\]\n"));
}

TEST_F(SimulatorTest, UninstallShellPushAndPull) {
    ASSERT_EQ(adb.Run({"install", Apk("notes.apk")}).exit_code, 0);
    const AdbRun ls = adb.Run({"shell", "ls", "/data/app/"});
    EXPECT_EQ(ls.out, "com.ruroz.notes-1.apk\n");

    // The sync protocol carries at most 64 KiB in one data block, so 150000 bytes take three: two
    // of 65536 and one of 18928. The round trip below shows that they are put together in order in
    // both directions.
    const std::string content(150000, 'q');
    testsupport::WriteFile(local / "big.bin", content);
    const AdbRun push = adb.Run({"push", local / "big.bin", "/sdcard/big.bin"});
    EXPECT_TRUE(Matches(push.out, ".*big\\.bin: 1 file pushed, 0 skipped\\. .*\\(150000 bytes in [0-9.]+s\\)\n")) << push.out;
    const AdbRun pull = adb.Run({"pull", "/sdcard/big.bin", local / "back.bin"});
    EXPECT_TRUE(Matches(pull.out, "/sdcard/big\\.bin: 1 file pulled, 0 skipped\\. .*\\(150000 bytes in [0-9.]+s\\)\n")) << pull.out;
    EXPECT_EQ(testsupport::ReadFile(local / "back.bin"), content);
    // Unlike a failed install, a failed pull does show in adb's exit code.
    const AdbRun missing = adb.Run({"pull", "/data/app/missing.apk", local / "m.apk"});
    EXPECT_EQ(missing.exit_code, 1);
    EXPECT_EQ(missing.out, "adb: error: remote object '/data/app/missing.apk' does not exist\n");

    EXPECT_EQ(adb.Run({"uninstall", "com.ruroz.notes"}).out, "Success\n");
    // The second uninstall finds no package any more. It must be answered as a failure, not as a
    // repeated success.
    EXPECT_EQ(adb.Run({"uninstall", "com.ruroz.notes"}).out, "Failure [DELETE_FAILED_INTERNAL_ERROR]\n");
    EXPECT_EQ(adb.Run({"shell", "ls", "/data/app/"}).out, "");
}

// The same start command runs before and after the install, so nothing but the install can account
// for the different answer.
TEST_F(SimulatorTest, CompanionStartsOnlyOnceInstalled) {
    const std::string start = "am startservice com.diduvadu.socket/.ZUZAService";
    EXPECT_NE(adb.Run({"shell", start}).out.find("Error: Not found"), std::string::npos);
    EXPECT_FALSE(tablet.State().CompanionRunning());
    ASSERT_EQ(adb.Run({"install", std::string(PROGRAM_DIR) + "/DuzorireZizevu.apk"}).exit_code, 0);
    EXPECT_EQ(adb.Run({"shell", start}).out, "Starting service: Intent { cmp=com.diduvadu.socket/.ZUZAService }\n");
    EXPECT_TRUE(tablet.State().CompanionRunning());
    // adb prints the local port it took, which must be the one asked for. The test makes the
    // forward but sends nothing through it.
    const int port = testsupport::UnusedPort();
    EXPECT_EQ(adb.Run({"forward", "tcp:" + std::to_string(port), "tcp:20000"}).out, std::to_string(port) + "\n");
}

// Runs through four reboots: to recovery, back to normal, to the flashing mode, and one that never
// ends. Each wait expects a listing that differs from the one before the command, so it can't be
// satisfied by the old state.
TEST_F(SimulatorTest, RebootDropsAndComesBackInTheChosenState) {
    tabletsim::TabletFaults faults;
    faults.reboot_downtime_ms = 300;
    tablet.State().SetFaults(faults);
    const AdbRun reboot = adb.Run({"reboot", "recovery"});
    EXPECT_EQ(reboot.exit_code, 0);
    EXPECT_EQ(reboot.out, "");
    ASSERT_TRUE(adb.WaitForDevices({tablet.Serial() + "\trecovery"}));
    EXPECT_EQ(adb.Run({"get-state"}).out, "recovery\n");
    ASSERT_EQ(adb.Run({"reboot"}).exit_code, 0);
    ASSERT_TRUE(adb.WaitForDevices({tablet.Serial() + "\tdevice"}));

    // The flashing mode is no adb device: the tablet stays away until it is plugged in again.
    ASSERT_EQ(adb.Run({"reboot", "efex"}).exit_code, 0);
    // An empty list waits until no device is shown at all.
    ASSERT_TRUE(adb.WaitForDevices({}));
    tablet.Plug();
    ASSERT_TRUE(adb.WaitForDevices({tablet.Serial() + "\tdevice"}));

    // The same fault set is changed and handed over again; setting the field alone would not reach
    // the tablet.
    faults.reboot_never_returns = true;
    tablet.State().SetFaults(faults);
    ASSERT_EQ(adb.Run({"reboot"}).exit_code, 0);
    ASSERT_TRUE(adb.WaitForDevices({}));
    EXPECT_EQ(adb.Run({"get-state"}).err, "error: no devices/emulators found\n");
}

// What backups meet: real APK bytes in /data/app, listings as a tablet gives them, names
// with quotes, a slow link and one that drops.
TEST_F(SimulatorTest, BackupsMeetRealFilesListingsAndBrokenLinks) {
    tabletsim::AppPackage package;
    package.package = "com.example.real";
    package.apk_bytes = testsupport::ReadFile(Apk("demo.apk"));
    // The state makes the package's bytes readable as /data/app/<package>-1.apk, so a pull of that
    // path must give exactly the APK that was put in.
    tablet.State().AddPackage(package);
    ASSERT_EQ(adb.Run({"pull", "/data/app/com.example.real-1.apk", local / "real.apk"}).exit_code, 0);
    EXPECT_EQ(testsupport::ReadFile(local / "real.apk"), package.apk_bytes);

    // A set listing is printed by ls as it stands, with its CR LF and its error line, whatever
    // files exist. Handing over nullopt ends that.
    tablet.State().SetListing("/data/app/", "a.apk\r\nopendir failed, Permission denied\r\n");
    EXPECT_EQ(adb.Run({"shell", "ls", "/data/app/"}).out, "a.apk\r\nopendir failed, Permission denied\r\n");
    tablet.State().SetListing("/data/app/", std::nullopt);
    // The path is taken as a plain name: its ".." parts aren't resolved, and the pull finds the
    // file under the same spelling.
    tablet.State().PutFile("/data/app/../../x.apk", "literal");
    ASSERT_EQ(adb.Run({"pull", "/data/app/../../x.apk", local / "x.apk"}).exit_code, 0);
    EXPECT_EQ(testsupport::ReadFile(local / "x.apk"), "literal");

    // adb quotes a ' in a pushed name as '\''; the tablet reads it back as sh does.
    const std::string odd = local / "it's a 安装.apk";
    std::filesystem::copy_file(Apk("notes.apk"), odd);
    EXPECT_TRUE(Matches(adb.Run({"install", odd}).out, "(.|\n)*\nSuccess\n"));

    const std::string content(200000, 'z');
    tablet.State().PutFile("/sdcard/slow.bin", content);
    tabletsim::TabletFaults faults;
    // 200000 bytes at 400000 a second take about half a second, long enough to be slow without
    // holding up the tests.
    faults.sync_bytes_per_second = 400000;
    tablet.State().SetFaults(faults);
    const AdbRun slow = adb.Run({"pull", "/sdcard/slow.bin", local / "slow.bin"});
    ASSERT_EQ(slow.exit_code, 0) << slow.out << slow.err;
    EXPECT_EQ(testsupport::ReadFile(local / "slow.bin"), content);
    faults = {};
    // The link drops halfway through the 200000 bytes. ReadFile gives an empty text for a file it
    // can't open, so the last check holds whether adb leaves a partial file or none.
    faults.recv_drop_after_bytes = 100000;
    tablet.State().SetFaults(faults);
    const AdbRun dropped = adb.Run({"pull", "/sdcard/slow.bin", local / "dropped.bin"});
    EXPECT_NE(dropped.exit_code, 0) << dropped.out;
    EXPECT_NE(testsupport::ReadFile(local / "dropped.bin"), content);
}

// The test doesn't touch the tablet after the server ends: it has to notice the lost connection
// and join the new server by itself. The exit codes of the two commands aren't looked at; the
// listing decides.
TEST_F(SimulatorTest, ComesBackAfterTheServerRestarts) {
    adb.Run({"kill-server"});
    adb.Run({"start-server"});
    EXPECT_TRUE(adb.WaitForDevices({tablet.Serial() + "\tdevice"}));
}

// The folder the USB interfaces live in may be taken away before the tablet ends (the demo's
// clean-up), whatever is found there then: unplugging is no error.
TEST(SysfsUsbDeviceTest, UnplugAfterTheFolderWentIsQuiet) {
    testsupport::TempFolder root;
    // The USB tree is a folder inside the temporary one, so it can be removed or replaced by a
    // file while its parent stays.
    tabletsim::SysfsUsbDevice usb{root / "sys"};
    // The two rounds meet different file system errors: first the path doesn't exist, then it
    // exists but is no folder.
    for (const bool file_in_its_place : {false, true}) {
        usb.Plug();
        std::filesystem::remove_all(root / "sys");
        if (file_in_its_place) testsupport::WriteFile(root / "sys", "");
        EXPECT_NO_THROW(usb.Unplug()) << file_in_its_place;
        // Takes away the file of the second round, or whatever unplugging left, so that no round
        // depends on the one before.
        std::filesystem::remove_all(root / "sys");
    }
}

// Every app a real APK (a backup of it restores), each with its icon.
TEST(ScenarioTest, TheDemoTabletHasRealAppsWithRealIcons) {
    tabletsim::SimulatedTabletOptions options;
    // The scenario functions return an error text, empty on success; comparing with "" prints that
    // text when the test fails. The USB ids belong to the options and are read by a call of their
    // own, apart from the apps and files.
    ASSERT_EQ(tabletsim::ReadScenarioUsbIds(DEMO_SCENARIO, options), "");
    EXPECT_EQ(options.vendor_id, 0x2207);
    tabletsim::TabletState tablet;
    ASSERT_EQ(tabletsim::LoadScenario(DEMO_SCENARIO, TEST_APK_DIR, tablet), "");
    EXPECT_EQ(tablet.model, "SimTab 7 Pro");
    const auto packages = tablet.Packages();
    // 32 packages in all, of which the next check wants exactly 3 marked as system apps.
    ASSERT_EQ(packages.size(), 12u + 20u);
    EXPECT_EQ(std::count_if(packages.begin(), packages.end(), [](const auto& p) { return p.system; }), 3);
    for (const auto& package : packages) {
        EXPECT_FALSE(package.label.empty()) << package.package;
        EXPECT_EQ(package.icon_png.substr(1, 3), "PNG") << package.package;
        // An APK is a zip archive, and these four bytes open the first entry's header.
        EXPECT_EQ(package.apk_bytes.substr(0, 4), std::string("PK\x03\x04", 4)) << package.package;
    }
    EXPECT_FALSE(tablet.CompanionInstalled());
    // A scenario that can't be read must give an error text. This comes last because it reuses the
    // tablet checked above.
    EXPECT_NE(tabletsim::LoadScenario("/nonexistent.scenario", TEST_APK_DIR, tablet), "");
}

TEST(ScenarioTest, TheModernDemoTabletHasThreeDozenRealAppsAndASplitOne) {
    tabletsim::TabletState tablet;
    ASSERT_EQ(tabletsim::LoadScenario(DEMO_MODERN_SCENARIO, TEST_APK_DIR, tablet), "");
    EXPECT_EQ(tablet.profile, tabletsim::TabletProfile::kModern);
    EXPECT_EQ(tablet.android_version, "13");
    const auto packages = tablet.Packages();
    EXPECT_EQ(packages.size(), 36u + 3u);
    std::set<std::uint64_t> sizes;
    for (const auto& package : packages) {
        EXPECT_EQ(package.icon_png.substr(1, 3), "PNG") << package.package;
        // Shifting by 20 gives whole mebibytes: 700 KiB counts as 0 and 3.5 MiB as 3. Five
        // different values therefore need at least one APK of 4 MiB or more.
        sizes.insert(package.apk_bytes.size() >> 20);
    }
    EXPECT_GE(sizes.size(), 5u);  // from a few kilobytes to several mebibytes
    // A split app has several paths and the base APK must come first. Only the endings are
    // compared, so the name of the app's folder is left open.
    const auto maps = tablet.ApkPaths("com.example.maps");
    ASSERT_EQ(maps.size(), 3u);
    EXPECT_TRUE(maps[0].ends_with("/base.apk"));
    EXPECT_TRUE(maps[1].ends_with("/split_config.arm64_v8a.apk"));
    EXPECT_EQ(tablet.ApkPaths("com.android.settings"), std::vector<std::string>{"/system/app/Settings/Settings.apk"});

    // Its files: real pictures, a deep folder, a name with quotes, and pictures on the card.
    EXPECT_EQ(tablet.ListFolder("/sdcard/DCIM/Camera").size(), 13u);
    // Videos are let through by their name; any other file must begin as a PNG does. A name that
    // is listed but has no file becomes an empty text and fails the check, where reading the empty
    // optional would be an error.
    for (const auto& picture : tablet.ListFolder("/sdcard/DCIM/Camera"))
        EXPECT_TRUE(picture.ends_with(".mp4") || tablet.File("/sdcard/DCIM/Camera/" + picture).value_or("").starts_with("\x89PNG")) << picture;
    EXPECT_TRUE(tablet.File("/sdcard/Documents/projects/2026/q1/drafts/old/notes.txt"));
    EXPECT_TRUE(tablet.File("/sdcard/Documents/It's a \"quoted\" name.txt"));
    EXPECT_EQ(tablet.ListFolder(std::string(tabletsim::kSdCardFolder) + "/Photos").size(), 6u);
}

TEST(SimulatorLinkTest, TwoTabletsOfflineAndUnauthorized) {
    RealAdb adb;
    tabletsim::SimulatedTablet first(OptionsFor(adb.ServerPort(), "1-1"));
    tabletsim::SimulatedTablet second(OptionsFor(adb.ServerPort(), "1-2"));
    tabletsim::TabletFaults offline;
    offline.offline = true;
    // Set before the start, so the second tablet is offline from its first connection.
    second.State().SetFaults(offline);
    ASSERT_TRUE(first.Start());
    ASSERT_TRUE(second.Start());
    // The two devices may be listed in either order, so the second order is tried when the first
    // isn't met.
    ASSERT_TRUE(adb.WaitForDevices({first.Serial() + "\tdevice", second.Serial() + "\toffline"}) ||
                adb.WaitForDevices({second.Serial() + "\toffline", first.Serial() + "\tdevice"}));
    // Without -s adb can't choose between two devices, even though one of them is offline. With -s
    // the chosen device's own state gives the error.
    const AdbRun two = adb.Run({"get-state"});
    EXPECT_EQ(two.exit_code, 1);
    EXPECT_EQ(two.err, "error: more than one device/emulator\n");
    EXPECT_EQ(adb.Run({"-s", second.Serial(), "get-state"}).err, "error: device offline\n");

    tabletsim::TabletFaults unauthorized;
    unauthorized.unauthorized = true;
    // The new set replaces the old one, which also ends the offline fault. adb settles
    // authorization as a device connects, so the tablet is unplugged and plugged in again to be
    // asked anew.
    second.State().SetFaults(unauthorized);
    second.Unplug();
    second.Plug();
    EXPECT_TRUE(adb.WaitForDevices({first.Serial() + "\tdevice", second.Serial() + "\tunauthorized"}) ||
                adb.WaitForDevices({second.Serial() + "\tunauthorized", first.Serial() + "\tdevice"}));
}

// A rebooting tablet's USB interface is gone for the downtime and comes back with it.
TEST(SimulatorLinkTest, RebootTakesTheUsbInterfaceAway) {
    RealAdb adb;
    testsupport::TempFolder sysfs;
    // The program's count and the tablet must use the same folder: the tablet puts its interface
    // there and CountAdbInterfaces looks there, so the machine's real USB devices don't enter the
    // count.
    platform::OverrideUsbSysfsRoot(sysfs.Path());
    auto options = OptionsFor(adb.ServerPort());
    options.sysfs_root = sysfs.Path();
    tabletsim::SimulatedTablet tablet(options);
    tabletsim::TabletFaults faults;
    // WaitUntil looks every 20 ms, so a gap of 1500 ms is open for about 75 looks and won't be
    // missed.
    faults.reboot_downtime_ms = 1500;
    tablet.State().SetFaults(faults);
    ASSERT_TRUE(tablet.Start());
    ASSERT_TRUE(adb.WaitForDevices({tablet.Serial() + "\tdevice"}));
    EXPECT_EQ(devicelink::CountAdbInterfaces(), 1);
    ASSERT_EQ(adb.Run({"reboot"}).exit_code, 0);
    // Zero has to be seen before one is waited for: the count is still 1 when the reboot command
    // returns early, and the second wait alone could pass without any reboot.
    EXPECT_TRUE(testsupport::WaitUntil([] { return devicelink::CountAdbInterfaces() == 0; }));
    EXPECT_TRUE(testsupport::WaitUntil([] { return devicelink::CountAdbInterfaces() == 1; }));
    EXPECT_TRUE(adb.WaitForDevices({tablet.Serial() + "\tdevice"}));
    platform::OverrideUsbSysfsRoot("");
}

}  // namespace
