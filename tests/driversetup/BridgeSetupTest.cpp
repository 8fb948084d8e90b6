/*
 * Checks how USB maker ids become udev rules that let a desktop user open a tablet, and how those
 * rules are installed and removed. The first test passes text straight to the parsing functions.
 * The fixture runs the built BridgeSetup in a temporary folder, where environment variables name
 * the rules and sysfs folders and PATH leads first to scripts for pkexec and udevadm. The scripts
 * append their arguments to log files, so the tests judge a run by its exit status, its logs and
 * the rules file it leaves.
 */
#include "driversetup/BridgeSetup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "driversetup/UdevRules.h"
#include "platform/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tools/tabletsim/SysfsUsbDevice.h"

namespace {

namespace fs = std::filesystem;
using driversetup::VendorArguments;

TEST(UdevRulesTest, TheVendorsTheSuiteKnowsAndThoseTheSystemGrants) {
    // Blank lines, CRLF endings and either letter case are accepted. Text, zero and the five-digit
    // 0x12345 are dropped, and 0x18D1 adds nothing because adb's list already has it.
    const auto known = driversetup::KnownVendorIds("\n0x2207\r\n0x18D1\n0x1f3a\nnot an id\n0x0000\n0x12345\n0x2207\n");
    ASSERT_GE(known.size(), 3u);
    EXPECT_EQ(known.front(), 0x18D1u);  // adb's own list first
    EXPECT_EQ(std::vector<unsigned>(known.end() - 2, known.end()), (std::vector<unsigned>{0x2207, 0x1f3a}));
    EXPECT_EQ(std::count(known.begin(), known.end(), 0x18D1u), 1);

    // As Debian's platform tools ship them: a maker alone, a maker's products, the grant at the end.
    const auto granted = driversetup::VendorsGrantedBy(
        "# Google\n"
        "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"18d1\", ENV{adb_user}=\"yes\"\n"
        "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"0502\", ATTR{idProduct}==\"3604\", ENV{adb_user}=\"yes\"\n"
        "#SUBSYSTEM==\"usb\", ATTR{idVendor}==\"2207\", ENV{adb_user}=\"yes\"\n"
        "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"2b4c\", MODE=\"0666\"\n"
        "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"2b4cx\", MODE=\"0666\"\n"
        "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"1f3a\", SYMLINK+=\"tab\"\n"
        "ENV{adb_user}==\"yes\", MODE=\"0660\", GROUP=\"plugdev\", TAG+=\"uaccess\"\n");
    // 0502 is missing because its rule covers one product only, 2207 because its line is commented
    // out, 2b4cx because it is no four-digit id, and 1f3a because a symlink gives no access.
    EXPECT_EQ(granted, (std::set<unsigned>{0x18d1, 0x2b4c}));

    const std::string rules = driversetup::RulesText({0x2207, 0x18d1});
    EXPECT_NE(rules.find("ATTR{idVendor}==\"2207\", MODE=\"0660\", GROUP=\"plugdev\", TAG+=\"uaccess\"\n"), std::string::npos);
    EXPECT_NE(rules.find("ATTR{idVendor}==\"18d1\""), std::string::npos);
    // The written rules must read back as grants for the same makers.
    EXPECT_EQ(driversetup::VendorsGrantedBy(rules), (std::set<unsigned>{0x2207, 0x18d1}));

    EXPECT_EQ(VendorArguments({"2207", "18D1"}), (std::vector<unsigned>{0x2207, 0x18d1}));
    // An id is exactly four hex digits, without 0x and not zero. One bad word refuses the whole
    // list, and so do an empty list and one of 257 valid ids.
    for (const std::vector<std::string>& refused : std::vector<std::vector<std::string>>{
             {}, {"0x2207"}, {"220"}, {"22070"}, {"22g7"}, {"0000"}, {"2207", "../x"}, std::vector<std::string>(257, "2207")})
        EXPECT_FALSE(VendorArguments(refused)) << refused.size();
    EXPECT_EQ(driversetup::VendorWords({0x2207, 0x18d1}), (std::vector<std::string>{"2207", "18d1"}));
}

// BridgeSetup copied into a folder of its own, with a pkexec that writes down what it is
// asked and runs it as it is, a udevadm that writes down what it is asked, a rules folder,
// a folder of the system's rules and a sysfs root with a tablet whose device node the user may
// not open. The user is another account when the test runs as root (root opens any node).
class BridgeSetupRunTest : public ::testing::Test {
protected:
    BridgeSetupRunTest() {
        for (const char* sub : {"bin", "rules", "system", "home", "sysfs"}) fs::create_directories(folder / sub);
        fs::copy_file(BRIDGE_SETUP_PATH, folder / "BridgeSetup");
        // Running "$@" through exec hands the command's own exit status back to the caller, with
        // no change of account.
        Script("bin/pkexec", "echo \"$*\" >> \"$LOG/pkexec\"\nexec \"$@\"\n");
        Script("bin/udevadm", "echo \"$*\" >> \"$LOG/udevadm\"\n");
        tablet.root = folder / "sysfs";
        tablet.Plug();
        const std::string node = folder / ("sysfs/dev/bus/usb/001/" + Devnum());
        fs::create_directories(fs::path(node).parent_path());
        testsupport::WriteFile(node, "");
        ::chmod(node.c_str(), 0600);
        // The other account reaches everything but the node.
        for (const auto& item : fs::recursive_directory_iterator(folder.Path()))
            if (item.path() != node) ::chmod(item.path().c_str(), item.is_directory() ? 0777 : 0755);
        ::chmod(folder.Path().c_str(), 0777);
    }
    // The script gets its execute permission from the chmod loop that ends the constructor, so it
    // has to be written before that loop.
    void Script(const std::string& name, const std::string& body) { testsupport::WriteFile(folder / name, "#!/bin/sh\n" + body); }
    std::string Devnum() const {
        // Device nodes under /dev/bus/usb have three-digit names, so a devnum of 5 gives "005".
        char text[8];
        std::snprintf(text, sizeof text, "%03d", std::stoi(testsupport::ReadFile(tablet.DeviceFolder() + "/devnum")));
        return text;
    }
    int Run(std::vector<std::string> arguments) {
        platform::SpawnRequest request;
        // env -i empties the environment, so the developer's own settings cannot reach the
        // program. The rules folder is also listed among the system's rules.
        request.argv = {"env", "-i", "PATH=" + (folder / "bin") + ":/usr/bin:/bin", "LOG=" + folder.Path(), "HOME=" + (folder / "home"),
                        "DAVIRA_SYSFS_ROOT=" + (folder / "sysfs"), "DAVIRA_UDEV_RULES_DIR=" + (folder / "rules"),
                        "DAVIRA_UDEV_SYSTEM_RULES=" + (folder / "system") + ":" + (folder / "rules")};
        // Clearing the supplementary groups keeps the new account from holding on to root's group
        // access.
        if (::geteuid() == 0) request.argv.insert(request.argv.end(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        request.argv.push_back(folder / "BridgeSetup");
        request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
        auto child = platform::ChildProcess::Spawn(request);
        EXPECT_TRUE(child);
        if (!child) return -1;
        child->Wait(platform::kInfinite);
        return WEXITSTATUS(*child->WaitStatus());
    }
    // A tool's log exists only once the tool has been called, so an empty string means it never
    // ran.
    std::string Log(const std::string& tool) const { return fs::exists(folder / tool) ? testsupport::ReadFile(folder / tool) : ""; }
    std::string Rules() const { return folder / ("rules/" + std::string(driversetup::kRulesFileName)); }

    testsupport::TempFolder folder;
    tabletsim::SysfsUsbDevice tablet;  // vendor 2207, which adb does not know by itself
};

TEST_F(BridgeSetupRunTest, RulesForTheMakersGoInThroughPkexecAndComeOutWithSlashU) {
    EXPECT_EQ(Run({}), 0);
    const std::string pkexec = Log("pkexec");
    ASSERT_TRUE(pkexec.starts_with(folder / "BridgeSetup --udev-install 18d1 ")) << pkexec;
    EXPECT_NE(pkexec.find(" 2207\n"), std::string::npos) << "the tablet's own maker, last";
    const std::string rules = testsupport::ReadFile(Rules());
    EXPECT_NE(rules.find("ATTR{idVendor}==\"2207\", MODE=\"0660\", GROUP=\"plugdev\", TAG+=\"uaccess\""), std::string::npos);
    // The reload comes first, so that the trigger applies the new rules to tablets already plugged
    // in.
    EXPECT_EQ(Log("udevadm"), "control --reload\ntrigger --subsystem-match=usb --action=add\n");

    // "/U" takes the file out the same way; with no file it asks nothing.
    fs::remove(folder / "pkexec");
    // Both logs are appended to, and the exact comparisons below must see the second run alone.
    fs::remove(folder / "udevadm");
    // The switch works in lower case and after another argument.
    EXPECT_EQ(Run({"first", "/u"}), 0);
    EXPECT_EQ(Log("pkexec"), folder / "BridgeSetup --udev-remove\n");
    EXPECT_FALSE(fs::exists(Rules()));
    EXPECT_EQ(Log("udevadm"), "control --reload\ntrigger --subsystem-match=usb --action=add\n");
    fs::remove(folder / "pkexec");
    EXPECT_EQ(Run({"/U"}), 0);
    EXPECT_EQ(Log("pkexec"), "") << "nothing to remove";
}

TEST_F(BridgeSetupRunTest, NothingIsAskedWhenTheSystemGrantsTheMakerOrTheDeviceOpens) {
    // The node is still closed here, so this rule alone makes the run ask nothing.
    testsupport::WriteFile(folder / "system/51-android.rules", "SUBSYSTEM==\"usb\", ATTR{idVendor}==\"2207\", ENV{adb_user}=\"yes\"\n");
    ::chmod((folder / "system/51-android.rules").c_str(), 0644);
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(Log("pkexec"), "");
    // With the rule gone, only the opened node can explain the second silent run.
    fs::remove(folder / "system/51-android.rules");
    ::chmod((folder / ("sysfs/dev/bus/usb/001/" + Devnum())).c_str(), 0666);
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(Log("pkexec"), "");
    EXPECT_FALSE(fs::exists(Rules()));
}

TEST_F(BridgeSetupRunTest, ThePrivilegedStepTakesOnlyVendorIds) {
    // The step is called directly here, without pkexec. The valid 2207 in front does not save the
    // call: no rule is written and udevadm is not run.
    EXPECT_EQ(Run({"--udev-install", "2207", "../../etc/passwd"}), 1);
    EXPECT_EQ(Run({"--udev-install"}), 1);
    EXPECT_FALSE(fs::exists(Rules()));
    EXPECT_EQ(Log("udevadm"), "");
    // The rules folder is writable to everyone in this fixture, so the step succeeds without root.
    EXPECT_EQ(Run({"--udev-install", "2207"}), 0);
    EXPECT_EQ(driversetup::VendorsGrantedBy(testsupport::ReadFile(Rules())), (std::set<unsigned>{0x2207}));
}

}  // namespace
