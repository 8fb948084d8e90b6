// What adb and a tablet's own tools print, as any tablet may make it: every reader of the
// install, uninstall and pull results, the package-name check, the backup listing, getprop,
// df, the device list, pm, dumpsys and stat on the same bytes, with what each promises.
#include <cstdint>
#include <string>
#include <string_view>

#include "apps/BackupList.h"
#include "devicelink/AdbClient.h"
#include "devicelink/AdbDeviceReplies.h"
#include "devicelink/PackageName.h"
#include "devicelink/PackageReplies.h"
#include "devicelink/PipeCommand.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using fuzzsupport::Require;

// True when at least one character of the set occurs, not when the whole set occurs as a
// substring. Empty text gives false.
bool Holds(std::string_view text, std::string_view characters) { return text.find_first_of(characters) != std::string_view::npos; }

// Reads the raw bytes first, then the same bytes with a known ending added, so that a fixed answer
// can be demanded although the input is arbitrary.
void InstallResults(std::string_view output) {
    devicelink::InstallVerdictOf(output);
    // Whatever came before, adb's last result line decides.
    const std::string before(output);
    // The leading newline keeps the added result on a line of its own: input ending in "Fail"
    // gives "Fail" and "Success", not "FailSuccess".
    Require(devicelink::InstallVerdictOf(before + "\nSuccess\n") == devicelink::InstallVerdict::Installed, "a last Success installs");
    Require(devicelink::InstallVerdictOf(before + "\nFailure [INSTALL_FAILED_INVALID_APK]\n") == devicelink::InstallVerdict::Refused,
            "a last failure refuses");
    if (const auto version = devicelink::AdbVersionFromOutput(output)) Require(*version >= 0, "a version is never negative");
    // An uninstall's output: a failure line is never success, whatever else it says.
    const int uninstall = devicelink::ClassifyPipeRun({devicelink::kPipeOk, before});
    // The run's own status is passed in as kPipeOk, so here only the text can turn the result into
    // an error.
    Require(uninstall == devicelink::kPipeOk || uninstall == devicelink::kPipeOutputError || uninstall == devicelink::kPipeOutputFailure,
            "an uninstall ends one of three ways");
    Require(devicelink::ClassifyPipeRun({devicelink::kPipeOk, before + "\nFailure [DELETE_FAILED_INTERNAL_ERROR]\n"}) != devicelink::kPipeOk,
            "a failure line is never success");
}

// Package names from a tablet reach commands, paths and file names only past this check.
void PackageNames(std::string_view output) {
    // Walks the lines. For "a\nb" the first pass takes "a" and leaves "b"; the second finds no
    // newline, takes the remainder and empties rest. Without the npos case, end + 1 would wrap to
    // 0 and the loop would never finish.
    for (std::string_view rest = output; !rest.empty();) {
        const auto end = rest.find('\n');
        const std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!devicelink::IsValidPackageName(line)) continue;
        // An accepted line must not be empty, because front() and back() read it. Refused lines
        // are skipped, so a check that refuses too much goes unnoticed here.
        Require(line.size() <= devicelink::kMaxPackageNameLength && line.find("..") == std::string_view::npos && line.front() != '.' &&
                    line.back() != '.' && line.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.") == std::string_view::npos,
                "a valid package name holds nothing a shell or a path would read");
    }
}

void BackupListing(std::string_view output) {
    for (const std::string& name : apps::BackupNamesFromListing(output)) {
        Require(!name.empty() && name.size() <= output.size(), "a name comes from the listing");
        // The explicit length 4 keeps the NUL in the set; built from the literal alone, the view
        // would stop before it. "." and ".." hold none of these characters, so they are compared
        // separately.
        Require(!Holds(name, std::string_view("/\r\n\0", 4)) && name != "." && name != "..", "a name is one path component");
        Require(apps::HasApkExtension(name), "only APK files are backed up");
    }
    apps::PulledBytes(output);
}

void TabletTools(std::string_view output) {
    // The sizes are added, so key and value must fit into the output together. Only the key is
    // barred from holding a newline; a value may span lines.
    for (const auto& [key, value] : devicelink::ReadGetprop(output)) {
        Require(key.size() + value.size() <= output.size(), "a property comes from the output");
        Require(!Holds(key, "\n"), "a property name is on one line");
    }
    devicelink::ReadDf(output);
    // Adjacent blanks give an empty word, so "1K  2" passes "1K", "" and "2" to the size reader.
    for (std::string_view rest = output; !rest.empty();) {
        const auto blank = rest.find_first_of(" \t\n");
        devicelink::DfSizeKb(rest.substr(0, blank));
        rest.remove_prefix(blank == std::string_view::npos ? rest.size() : blank + 1);
    }
    for (const auto& device : devicelink::ReadDeviceList(output)) {
        Require(!device.serial.empty() && !Holds(device.serial, "\t\n") && !Holds(device.state, "\n"), "a device is one line");
        devicelink::BlockOfState(device.state);
    }
    // A path may hold '=' but a package may not, so "/data/app/x==/base.apk=com.a" has to be split
    // at its last '='.
    for (const auto& [package, path] : devicelink::ReadPackagePaths(output))
        Require(!package.empty() && !path.empty() && !Holds(package, "=\n") && !Holds(path, "\n"), "a package and its path");
    for (const auto& [package, dump] : devicelink::ReadPackageDump(output))
        Require(package.size() + dump.code_path.size() <= output.size(), "a package dump comes from the output");
    for (const auto& [path, facts] : devicelink::ReadStatLines(output)) Require(!path.empty() && !Holds(path, "\n"), "a stat line names a path");
    // Stricter than a size limit: the name must occur in the output as one unbroken run of bytes.
    for (const auto& [name, facts] : devicelink::ReadLsLongLines(output))
        Require(!name.empty() && !Holds(name, "\n") && output.find(name) != std::string_view::npos, "a long listing names a file of the output");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view output = fuzzsupport::Text(data, size);
    InstallResults(output);
    PackageNames(output);
    BackupListing(output);
    TabletTools(output);
    return 0;
}
