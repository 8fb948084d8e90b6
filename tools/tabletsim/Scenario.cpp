/*
 * Turns a scenario file into the starting state of a simulated tablet. The USB ids are read by a
 * call of their own into the options a tablet is built from, while LoadScenario fills the state:
 * first a profile, then the file's overrides, then APKs from the folder, generated apps, demo
 * files and the companion. Errors travel up as text, and the first one ends the load with the
 * changes made so far left in the tablet.
 */
#include "tools/tabletsim/Scenario.h"

#include <cstdlib>
#include <sstream>

#include "platform/FileIo.h"
#include "platform/ProfileFile.h"
#include "tools/tabletsim/DemoFiles.h"
#include "tools/tabletsim/GeneratedApps.h"

namespace tabletsim {
namespace {

constexpr std::size_t kValueChars = 4096;

std::string Value(const std::string& path, const char* section, const char* key, const std::string& fallback) {
    return platform::GetPrivateProfileString(section, key, fallback, kValueChars, path);
}

// The fallback goes in as decimal text, so a missing key comes back through the same parse. Text
// that does not start with a number gives 0, not the fallback, and parsing stops at the first
// other character: "500 MB" gives 500.
std::uint32_t Number(const std::string& path, const char* key, std::uint32_t fallback) {
    return static_cast<std::uint32_t>(std::strtoul(Value(path, "tablet", key, std::to_string(fallback)).c_str(), nullptr, 10));
}

// The split APKs named for an app ("config.xhdpi config.zh"), read from
// <apk folder>/modern/split_<name>.apk.
std::string ReadSplits(const std::string& path, const std::string& apk_folder, const std::string& package, AppPackage& app) {
    // The key is the package name, so an app without a line under [splits] gets no splits.
    std::istringstream names(Value(path, "splits", package.c_str(), ""));
    for (std::string name; names >> name;) {
        const std::string file = apk_folder + "/modern/split_" + name + ".apk";
        const auto bytes = platform::ReadWholeFile(file);
        if (!bytes) return "cannot read " + file;
        app.splits.emplace_back(name, *bytes);
    }
    return {};
}

std::string AddApps(const std::string& path, const std::string& list, const std::string& apk_folder, bool system, TabletState& tablet) {
    std::istringstream names(list);
    for (std::string name; names >> name;) {
        const auto bytes = platform::ReadWholeFile(apk_folder + "/" + name);
        if (!bytes) return "cannot read " + apk_folder + "/" + name;
        const auto identity = ReadApkIdentity(*bytes);
        if (!identity) return name + " is not an APK";
        AppPackage package;
        package.package = identity->package;
        package.label = identity->label;
        package.version_name = identity->version_name;
        package.version_code = identity->version_code;
        package.icon_png = identity->icon_png;
        package.size = bytes->size();
        package.system = system;
        package.apk_bytes = *bytes;
        // Needs package.package to be set already, as splits are looked up by that name and not by
        // the APK's file name. They are attached before AddPackage receives the app.
        if (auto error = ReadSplits(path, apk_folder, package.package, package); !error.empty()) return error;
        tablet.AddPackage(std::move(package));
    }
    return {};
}

}  // namespace

std::string ReadScenarioUsbIds(const std::string& path, SimulatedTabletOptions& options) {
    if (!platform::PathExists(path)) return "no scenario file " + path;
    // Parsed in base 16, so "2207" becomes 0x2207. A missing key writes the default over whatever
    // the options held before.
    options.vendor_id = static_cast<std::uint16_t>(std::strtoul(Value(path, "tablet", "vendor", "2207").c_str(), nullptr, 16));
    options.product_id = static_cast<std::uint16_t>(std::strtoul(Value(path, "tablet", "product", "0006").c_str(), nullptr, 16));
    return {};
}

std::string LoadScenario(const std::string& path, const std::string& apk_folder, TabletState& tablet) {
    if (!platform::PathExists(path)) return "no scenario file " + path;
    // First: the profile sets its own identity, which the lines below may change.
    const std::string profile_name = Value(path, "tablet", "profile", "classic");
    const auto profile = ProfileNamed(profile_name);
    if (!profile) return "unknown profile " + profile_name;
    tablet.UseProfile(*profile);
    // Each fallback from here on is the value the tablet holds after UseProfile, so a scenario
    // needs to name only what differs from its profile.
    tablet.model = Value(path, "tablet", "model", tablet.model);
    tablet.manufacturer = Value(path, "tablet", "manufacturer", tablet.manufacturer);
    tablet.android_version = Value(path, "tablet", "android", tablet.android_version);
    tablet.kernel_version = Value(path, "tablet", "kernel", tablet.kernel_version);
    tablet.mac_address = Value(path, "tablet", "mac", tablet.mac_address);
    tablet.serial = Value(path, "tablet", "serial", tablet.serial);
    tablet.internal_total_kb = Number(path, "internal_total_kb", tablet.internal_total_kb);
    tablet.internal_free_kb = Number(path, "internal_free_kb", tablet.internal_free_kb);
    tablet.sd_total_kb = Number(path, "sd_total_kb", tablet.sd_total_kb);
    tablet.sd_free_kb = Number(path, "sd_free_kb", tablet.sd_free_kb);

    // A missing key gives an empty list, which adds nothing. The flag tells AddApps how to mark
    // the packages.
    for (const auto& [key, system] : {std::pair{"user", false}, std::pair{"system", true}})
        if (auto error = AddApps(path, Value(path, "apps", key, ""), apk_folder, system, tablet); !error.empty()) return error;

    AddGeneratedApps(tablet, static_cast<int>(std::strtoul(Value(path, "apps", "generated", "0").c_str(), nullptr, 10)));

    if (Value(path, "files", "demo", "no") == "yes") AddDemoFiles(tablet);

    const std::string companion = Value(path, "tablet", "companion", "absent");
    // Other words, "absent" included, install nothing and are not reported as errors.
    if (companion == "installed" || companion == "running") tablet.InstallCompanion(companion == "running");
    return {};
}

}  // namespace tabletsim
