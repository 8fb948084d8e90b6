/*
 * Opens a plugged-in tablet's USB device to the user by writing or removing one udev rules file.
 * The user's modes only decide whether a change is needed and then start this program again
 * through pkexec. The vendor ids travel to that second run as command-line words, which it checks
 * before it writes the file and has udev apply it. The two runs share nothing else but the rules
 * folder.
 */
#include "driversetup/BridgeSetup.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>

#include "devicelink/AdbPresence.h"
#include "driversetup/UdevRules.h"
#include "platform/ChildProcess.h"
#include "platform/Diagnostics.h"
#include "platform/FileIo.h"
#include "platform/ProgramPaths.h"
#include "platform/TextCodec.h"
#include "platform/UsbAdbInterfaces.h"

namespace driversetup {
namespace {

constexpr const char* kInstallWord = "--udev-install";
constexpr const char* kRemoveWord = "--udev-remove";
constexpr int kUdevadmTimeoutMs = 30000;

// A variable that is set but empty counts as unset, so it cannot turn a folder into an empty path.
std::string Setting(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

std::string RulesFolder() { return Setting("DAVIRA_UDEV_RULES_DIR", "/etc/udev/rules.d"); }
std::string RulesPath() { return RulesFolder() + "/" + kRulesFileName; }

// What the system's rules (the suite's own file aside) give users.
std::set<unsigned> GrantedBySystem() {
    std::set<unsigned> granted;
    std::string folders = Setting("DAVIRA_UDEV_SYSTEM_RULES", "/usr/lib/udev/rules.d:/lib/udev/rules.d:/etc/udev/rules.d");
    for (std::string_view rest = folders; !rest.empty();) {
        const std::string folder(rest.substr(0, rest.find(':')));
        // The last folder has no ":" behind it, so the step is capped at what is left; without the
        // cap remove_prefix would run past the end.
        rest.remove_prefix(std::min(rest.size(), folder.size() + 1));
        std::error_code error;
        for (const auto& item : std::filesystem::directory_iterator(folder, error)) {
            // The suite's own file must not count as a grant: Install() drops granted vendors from
            // the list it writes, so a rewrite would lose the very vendors the old file held.
            if (item.path().extension() != ".rules" || item.path().filename() == kRulesFileName) continue;
            const auto found = VendorsGrantedBy(platform::ReadWholeFile(item.path()).value_or(""));
            granted.insert(found.begin(), found.end());
        }
    }
    return granted;
}

// The makers of the tablets here whose USB device this user cannot open.
std::vector<unsigned> BarredVendors() {
    // One entry per vendor, however many barred devices or interfaces share it.
    std::vector<unsigned> barred;
    for (const auto& adb : platform::ListAdbInterfaces())
        if (platform::UsbDeviceNodeDenied(adb) && std::find(barred.begin(), barred.end(), adb.vendor_id) == barred.end())
            barred.push_back(adb.vendor_id);
    return barred;
}

// True only when the program started, ended in time and returned 0.
bool Run(std::vector<std::string> argv, int timeout_ms) {
    platform::SpawnRequest request;
    request.argv = std::move(argv);
    auto child = platform::ChildProcess::Spawn(request);
    if (!child) return false;
    if (!child->Wait(timeout_ms)) {
        child->Terminate();
        // Waits without a limit after Terminate, so the child has ended before this returns.
        child->Wait(platform::kInfinite);
        return false;
    }
    return child->ExitCode() == 0;
}

// This program run again as root, through pkexec.
bool RunPrivileged(std::vector<std::string> words) {
    const auto folder = platform::ProgramDirectory();
    if (!folder) return false;
    // The name is appended without a slash, so ProgramDirectory() has to end in one.
    words.insert(words.begin(), {"pkexec", *folder + "BridgeSetup"});
    const bool done = Run(words, platform::kInfinite);  // as long as the user takes for the password
    platform::OutputDebugString(done ? "udev rules changed\n" : "udev rules not changed\n");
    return done;
}

void Install() {
    const std::vector<unsigned> barred = BarredVendors();
    if (barred.empty()) return;  // nothing here that the user cannot open
    const std::set<unsigned> granted = GrantedBySystem();
    // One barred vendor without a system rule is enough to go on. When all have one, another rules
    // file would change nothing, so the user is told what else to try and no password is asked
    // for.
    if (std::all_of(barred.begin(), barred.end(), [&granted](unsigned vendor) { return granted.count(vendor) != 0; })) {
        platform::OutputDebugString("the system's udev rules grant this tablet already: replug it, or join the plugdev group\n");
        return;
    }
    const auto path = devicelink::AdbUsbIniPath();
    std::vector<unsigned> vendors = KnownVendorIds(path ? platform::ReadWholeFile(*path).value_or("") : std::string());
    for (const unsigned vendor : barred)
        if (std::find(vendors.begin(), vendors.end(), vendor) == vendors.end()) vendors.push_back(vendor);
    // The list cannot end up empty: every barred vendor was just added, and the check above made
    // sure that at least one of them is not granted. VendorArguments() would refuse an empty list.
    std::erase_if(vendors, [&granted](unsigned vendor) { return granted.count(vendor) != 0; });
    std::vector<std::string> words = VendorWords(vendors);
    words.insert(words.begin(), kInstallWord);
    RunPrivileged(words);
}

void Remove() {
    // The check comes first so that nobody is asked for a password when there is nothing to
    // remove.
    if (platform::PathExists(RulesPath())) RunPrivileged({kRemoveWord});
}

// udev reads its rules again and replays the USB devices' arrival, so the rules apply now.
bool ApplyRules() {
    // The order matters: replayed devices are matched against the rules udev holds at that moment,
    // so the reload has to succeed before the trigger runs.
    return Run({"udevadm", "control", "--reload"}, kUdevadmTimeoutMs) &&
           Run({"udevadm", "trigger", "--subsystem-match=usb", "--action=add"}, kUdevadmTimeoutMs);
}

// Runs as root and reads args[1] unchecked; the caller has made sure that it exists and is one of
// the two words.
int PrivilegedStep(const std::vector<std::string>& args) {
    if (args[1] == kRemoveWord && args.size() == 2) {
        // A removal that fails because the file is already gone still counts as done; only a file
        // that remains is an error.
        if (!platform::RemoveFile(RulesPath()) && platform::PathExists(RulesPath())) return 1;
        return ApplyRules() ? 0 : 1;
    }
    const auto vendors = VendorArguments(std::vector<std::string>(args.begin() + 2, args.end()));
    if (!vendors) {
        platform::OutputDebugString("BridgeSetup: the vendor ids are not four hex digits each\n");
        return 1;
    }
    if (!platform::WriteFileAtomically(RulesPath(), RulesText(*vendors))) return 1;
    // When udev cannot be told, the result is 1 although the new file stays in place.
    return ApplyRules() ? 0 : 1;
}

}  // namespace

int RunBridgeSetup(const std::vector<std::string>& args) {
    // The privileged words count only in first place after the program name, while "/U" is
    // accepted anywhere.
    if (args.size() >= 2 && (args[1] == kInstallWord || args[1] == kRemoveWord)) return PrivilegedStep(args);
    const bool remove = std::any_of(args.begin(), args.end(), [](const std::string& arg) { return platform::EqualsIgnoreAsciiCase(arg, "/U"); });
    if (remove) Remove();
    else Install();
    return 0;
}

}  // namespace driversetup
