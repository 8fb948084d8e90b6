/*
 * Answers one shell command, already split into words, with output text, error text and an exit
 * code. RunModernCommand first refuses what the tablet's Android lacks, then hands the words to
 * the handler for the program, then offers them to the tablet's own file commands, and fails with
 * 127 when nothing takes them. The handlers read files, packages and times from the shared
 * TabletState; Dd with an output file and PackageManager's install and uninstall also change it.
 */
#include "tools/tabletsim/ModernShell.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <map>

#include "tools/tabletsim/DfOutput.h"
#include "tools/tabletsim/PackageDumpOutput.h"
#include "tools/tabletsim/ShellFormats.h"

namespace tabletsim {
namespace {

constexpr std::uint64_t kBlockBytes = 512;
constexpr const char* kAppRoot = "/data/app";

// With a key, prints the bare value; an unknown key gives an empty line and no error, so a caller
// can't tell it from an empty value. Without one, prints every pair in brackets, where a value may
// itself run over several lines.
ShellResult GetProp(const TabletState& tablet, const std::vector<std::string>& words) {
    const auto properties = TabletProperties(tablet);
    if (words.size() >= 2) {
        for (const auto& [key, value] : properties)
            if (key == words[1]) return {value + "\n"};
        return {"\n"};
    }
    std::string out;
    for (const auto& [key, value] : properties) out += "[" + key + "]: [" + value + "]\n";
    return {out};
}

// first_option is the index just after the word packages: 3 for pm list packages, 4 for cmd
// package list packages.
ShellResult ListPackages(const TabletState& tablet, const std::vector<std::string>& words, std::size_t first_option) {
    bool paths = false, user_only = false, system_only = false;
    for (std::size_t i = first_option; i < words.size(); ++i) {
        if (words[i] == "-f") paths = true;
        else if (words[i] == "-3") user_only = true;
        else if (words[i] == "-s") system_only = true;
        else if (words[i].starts_with("-")) return Fail("Error: Unknown option: " + words[i] + "\n", 255);
    }
    std::string out;
    for (const auto& package : PackagesInManagerOrder(tablet)) {
        // -3 and -s together leave nothing, as each package fails one of the two tests.
        if ((user_only && package.system) || (system_only && !package.system)) continue;
        const auto apks = tablet.ApkPaths(package.package);
        // With -f the path of the first APK comes before the name, joined by =; split APKs aren't
        // shown here, but PackagePath lists them. A package without APKs is listed by name alone.
        out += "package:" + (paths && !apks.empty() ? apks.front() + "=" : std::string()) + package.package + "\n";
    }
    return {out};
}

// One line for each APK, splits included. A name without APKs gives no text at all, just exit code
// 1.
ShellResult PackagePath(const TabletState& tablet, const std::string& name) {
    const auto apks = tablet.ApkPaths(name);
    if (apks.empty()) return {{}, {}, 1};
    std::string out;
    for (const auto& apk : apks) out += "package:" + apk + "\n";
    return {out};
}

std::string PermissionDenied(const std::string& tool, const std::string& path) { return tool + ": " + path + ": Permission denied\n"; }

// Refuses exactly /data and /data/app; folders below them pass. Trailing slashes are cut first, so
// /data/app/ is refused too, and the size check keeps / from becoming empty.
bool ShellMayList(const std::string& path) {
    std::string clean = path;
    while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
    return clean != kAppRoot && clean != "/data";
}

// Each path is tried as a custom listing, a file, a refused folder and a folder, in that order. A
// path that fails adds its message to err and sets exit code 1, and the rest are still listed.
ShellResult Ls(const TabletState& tablet, const std::vector<std::string>& words) {
    bool longForm = false;
    std::vector<std::string> paths;
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "-l") longForm = true;
        else paths.push_back(words[i]);
    }
    ShellResult result;
    const bool toybox = TraitsOf(tablet.profile).toybox;
    // shown is what gets printed, file_path what the size and time are looked up by: inside a
    // folder the first is the bare name, the second the full path.
    const auto line = [&](const std::string& shown, const std::string& file_path) {
        if (!longForm) return shown + "\n";
        const std::uint64_t size = tablet.FileSize(file_path).value_or(0);
        const std::string when = DateTime(tablet.FileTime(file_path), false);
        char text[512];
        // Toolbox has no link count, pads owner and group, and names a file by its last part.
        if (toybox)
            std::snprintf(text, sizeof text, "-rw-r--r-- 1 system system %" PRIu64 " %s %s\n", size, when.c_str(), shown.c_str());
        else
            std::snprintf(text, sizeof text, "-rw-r--r-- %-8s %-8s %8" PRIu64 " %s %s\n", "system", "system", size, when.c_str(),
                          shown.substr(shown.rfind('/') + 1).c_str());
        return std::string(text);
    };
    for (const auto& path : paths) {
        // Comes before the other checks, so a custom listing is printed as it stands, with or
        // without -l, even for a folder the shell may not list.
        if (auto custom = tablet.CustomListing(path)) {
            result.out += *custom;
            continue;
        }
        if (tablet.FileSize(path)) {
            result.out += line(path, path);
            continue;
        }
        // Checked after the file test and before ListFolder, so the answer is a refusal and not
        // the folder's contents.
        if (!ShellMayList(path)) {
            result.err += PermissionDenied("ls", path);
            result.exit_code = 1;
            continue;
        }
        const auto names = tablet.ListFolder(path);
        if (names.empty()) {
            result.err += "ls: " + path + ": No such file or directory\n";
            result.exit_code = 1;
            continue;
        }
        std::string folder = path;
        if (!folder.ends_with('/')) folder += '/';
        // Sums 1 KiB blocks, each file rounded up: 1024 bytes count as 1, 1025 as 2. Toolbox
        // prints no such line.
        if (longForm && toybox) {
            std::uint64_t blocks = 0;
            for (const auto& name : names) blocks += (tablet.FileSize(folder + name).value_or(0) + 1023) / 1024;
            result.out += "total " + std::to_string(blocks) + "\n";
        }
        for (const auto& name : names) result.out += line(name, folder + name);
    }
    return result;
}

// The words are stat, -c, the format and at least one file. Each file found gives one line; a
// missing one gives an error and exit code 1 without stopping the rest.
ShellResult Stat(const TabletState& tablet, const std::vector<std::string>& words) {
    if (words.size() < 4 || words[1] != "-c") return Fail("stat: Needs 1 argument\n");
    ShellResult result;
    for (std::size_t i = 3; i < words.size(); ++i) {
        const auto size = tablet.FileSize(words[i]);
        if (!size) {
            result.err += "stat: '" + words[i] + "': No such file or directory\n";
            result.exit_code = 1;
            continue;
        }
        const std::string& format = words[2];
        for (std::size_t at = 0; at < format.size(); ++at) {
            if (format[at] != '%' || at + 1 == format.size()) {
                result.out += format[at];
                continue;
            }
            // ++at steps over the letter, so %s %n on a 10-byte /a.txt gives 10 /a.txt, and %%
            // gives one % without starting a new code.
            switch (format[++at]) {
                case 's': result.out += std::to_string(*size); break;
                case 'Y': result.out += std::to_string(tablet.FileTime(words[i])); break;
                case 'n': result.out += words[i]; break;
                case '%': result.out += '%'; break;
                default: result.out += '?'; break;
            }
        }
        result.out += "\n";
    }
    return result;
}

// Reads leading decimal digits: text without any gives 0, and a number too large gives UINT64_MAX.
std::uint64_t Number(const std::string& text) { return std::strtoull(text.c_str(), nullptr, 10); }

// toybox dd: if=, bs=, skip=, count=, iflag=skip_bytes,count_bytes; the data on stdout, the
// record counts on stderr.
ShellResult Dd(TabletState& tablet, const std::vector<std::string>& words) {
    std::string input, output;
    std::uint64_t block = kBlockBytes, skip = 0, count = UINT64_MAX;
    bool skip_bytes = false, count_bytes = false, discard = false;
    for (std::size_t i = 1; i < words.size(); ++i) {
        const std::string& word = words[i];
        const std::size_t equals = word.find('=');
        if (equals == std::string::npos) return Fail("dd: unknown option " + word + "\n");
        const std::string key = word.substr(0, equals), value = word.substr(equals + 1);
        // bs is held to 1 or more, as the record counts below divide by it.
        if (key == "if") input = value;
        else if (key == "bs") block = std::max<std::uint64_t>(1, Number(value));
        else if (key == "skip") skip = Number(value);
        else if (key == "count") count = Number(value);
        else if (key == "iflag") {
            // Looks for each flag inside the value, so both can come in one comma-separated iflag,
            // in either order.
            skip_bytes = value.find("skip_bytes") != std::string::npos;
            count_bytes = value.find("count_bytes") != std::string::npos;
        } else if (key == "of") {
            discard = value == "/dev/null";
            if (!discard) output = value;
        } else if (key != "status") {
            return Fail("dd: unknown option " + word + "\n");
        }
    }
    // bs=4096 skip=2 starts at byte 8192; with skip_bytes, skip=2 starts at byte 2.
    const std::uint64_t start = skip_bytes ? skip : skip * block;
    // UINT64_MAX stands for no count= given. It is tested first, since multiplying it by the block
    // size would wrap around.
    const std::uint64_t wanted = count == UINT64_MAX ? UINT64_MAX : (count_bytes ? count : count * block);
    auto bytes = tablet.FileRange(input, start, wanted);
    if (!bytes) return Fail("dd: " + input + ": No such file or directory\n");
    ShellResult result;
    result.out = std::move(*bytes);
    // 1000 bytes in blocks of 512 are one whole record and a partial one, printed as 1+1.
    const std::uint64_t whole = result.out.size() / block, partial = result.out.size() % block ? 1 : 0;
    char text[256];
    // The time is a fixed text, and 2427 is about 1 / 0.000412, so the rate agrees with it.
    std::snprintf(text, sizeof text, "%" PRIu64 "+%" PRIu64 " records in\n%" PRIu64 "+%" PRIu64 " records out\n%zu bytes (%s) copied, 0.000412 s, %s/s\n",
                  whole, partial, whole, partial, result.out.size(), HumanSize(result.out.size()).c_str(), HumanSize(result.out.size() * 2427).c_str());
    result.err = text;
    // Runs after the counts are formatted, because the move takes the data out. The clear below is
    // still needed: a moved-from string has no guaranteed content.
    if (!output.empty()) tablet.PutFile(output, std::move(result.out));
    if (discard || !output.empty()) result.out.clear();
    return result;
}

ShellResult Tail(const TabletState& tablet, const std::vector<std::string>& words) {
    if (words.size() != 4 || words[1] != "-c") return Fail("tail: Unknown option\n");
    const auto size = tablet.FileSize(words[3]);
    if (!size) return Fail("tail: " + words[3] + ": No such file or directory\n");
    // +N starts at byte N counted from 1: +1 gives the whole file, +101 skips 100 bytes. Plain N
    // gives the last N bytes: 300 of 1000 start at 700, and an N above the size gives the whole
    // file, as min keeps the subtraction from going below zero.
    const std::string& amount = words[2];
    const std::uint64_t from = amount.starts_with('+') ? std::max<std::uint64_t>(1, Number(amount.substr(1))) - 1
                                                       : *size - std::min(*size, Number(amount));
    return {tablet.FileRange(words[3], from, *size).value_or("")};
}

ShellResult Cat(const TabletState& tablet, const std::vector<std::string>& words) {
    ShellResult result;
    for (std::size_t i = 1; i < words.size(); ++i) {
        // A missing file sets exit code 1, yet the files after it are still printed.
        if (const auto bytes = tablet.File(words[i])) {
            result.out += *bytes;
        } else {
            result.err += "cat: " + words[i] + ": No such file or directory\n";
            result.exit_code = 1;
        }
    }
    return result;
}

// "pm …" and "cmd package …" are one tool.
ShellResult PackageManager(TabletState& tablet, const std::vector<std::string>& words, std::size_t verb) {
    // verb is the index of the action: 1 after pm, 2 after cmd package.
    if (words.size() <= verb) return Fail("usage: pm [list|path|install|uninstall]\n", 255);
    const std::string& what = words[verb];
    if (what == "list" && words.size() > verb + 1 && words[verb + 1] == "packages") return ListPackages(tablet, words, verb + 2);
    if (what == "path" && words.size() == verb + 2) return PackagePath(tablet, words[verb + 1]);
    if (what == "uninstall" && words.size() == verb + 2) {
        const std::string answer = tablet.Uninstall(words[verb + 1]);
        // The exit code is read off the tablet's answer, which has to begin with Success to give
        // 0.
        return {answer, {}, answer.starts_with("Success") ? 0 : 1};
    }
    if (what == "install" && words.size() >= verb + 2) {
        // -r may stand anywhere after the verb, while the APK path has to be the last word.
        const bool replace = std::find(words.begin() + static_cast<long>(verb), words.end(), "-r") != words.end();
        const std::string answer = tablet.InstallApk(words.back(), replace);
        return {answer, {}, answer.starts_with("Success") ? 0 : 1};
    }
    return Fail("Unknown command: " + what + "\n", 255);
}

}  // namespace

// Collected in a map, so that later steps can replace or erase a key by name and the result comes
// out sorted by key. Fixed values stand beside those taken from the tablet.
std::vector<std::pair<std::string, std::string>> TabletProperties(const TabletState& tablet) {
    const struct {
        const char *sdk, *build, *patch;
    } build = tablet.profile == TabletProfile::kLegacy   ? decltype(build){"19", "KOT49H", ""}
              : tablet.profile == TabletProfile::kNougat ? decltype(build){"25", "NJH47F", "2017-08-05"}
                                                         : decltype(build){"33", "TP1A.220624.014", "2023-09-01"};
    std::map<std::string, std::string> properties = {
        {"DEVICE_PROVISIONED", "1"},
        {"dalvik.vm.heapsize", "512m"},
        {"persist.sys.locale", "zh-CN"},
        {"persist.sys.timezone", "Asia/Shanghai"},
        {"persist.sys.device_name", tablet.model + " 的平板"},
        {"ro.boot.serialno", tablet.serial},
        {"ro.build.characteristics", "tablet"},
        {"ro.build.fingerprint", tablet.manufacturer + "/" + tablet.product_name + "/" + tablet.device_name + ":" + tablet.android_version +
                                     "/" + build.build + "/V14.0.3:user/release-keys"},
        {"ro.build.id", build.build},
        {"ro.build.version.release", tablet.android_version},
        {"ro.build.version.sdk", build.sdk},
        {"ro.product.brand", tablet.manufacturer},
        {"ro.product.cpu.abi", "arm64-v8a"},
        {"ro.product.cpu.abilist", "arm64-v8a,armeabi-v7a,armeabi"},
        {"ro.sf.lcd_density", "320"},
        {"ro.product.device", tablet.device_name},
        {"ro.product.manufacturer", tablet.manufacturer},
        {"ro.product.model", tablet.model},
        {"ro.product.name", tablet.product_name},
        {"ro.serialno", tablet.serial},
        {"sys.boot_completed", "1"},
    };
    // kLegacy has an empty patch, and the property is then left out rather than listed empty.
    if (*build.patch) properties["ro.build.version.security_patch"] = build.patch;
    // Before Android 5 the language and the region are two properties, and there is no list of
    // ABIs, only the first two.
    if (tablet.profile == TabletProfile::kLegacy) {
        properties.erase("ro.product.cpu.abilist");
        properties["ro.product.cpu.abi"] = "armeabi-v7a";
        properties["ro.product.cpu.abi2"] = "armeabi";
        properties.erase("persist.sys.locale");
        properties["persist.sys.language"] = "zh";
        properties["persist.sys.country"] = "CN";
    }
    // Newer Androids have values that span lines.
    if (tablet.profile == TabletProfile::kModern)
        properties["persist.sys.boot.reason.history"] = "reboot,1701999000\nreboot,shell,1701990000\nreboot,userrequested,1701900000";
    return {properties.begin(), properties.end()};
}

// words must hold at least the program's name. The order matters: the refusals by profile come
// first, because Dd itself takes iflag= and status= whatever the profile. Toybox's refusal quotes
// the whole word, toolbox's only the part before =.
ShellResult RunModernCommand(TabletState& tablet, const std::vector<std::string>& words) {
    const std::string& program = words[0];
    const ProfileTraits& traits = TraitsOf(tablet.profile);
    // Android 4.4's toolbox: no stat, head or tail.
    if (!traits.toybox && (program == "stat" || program == "head" || program == "tail")) return Fail(program + ": not found\n", 127);
    // dd counts whole blocks only: toolbox's, and toybox's before Android 10.
    if (program == "dd" && !traits.dd_byte_flags)
        for (const auto& word : words)
            if (word.starts_with("iflag=") || (!traits.toybox && word.starts_with("status=")))
                return Fail(traits.toybox ? "dd: unknown argument '" + word + "'\n" : "dd: unknown operand " + word.substr(0, word.find('=')) + "\n");
    if (program == "getprop") return GetProp(tablet, words);
    if (program == "df") return DfOutput(tablet, words.size() == 2 && words[1] == "-h");
    if (program == "pm") return PackageManager(tablet, words, 1);
    if (program == "cmd" && words.size() >= 2 && words[1] == "package") return PackageManager(tablet, words, 2);
    if (program == "dumpsys" && words.size() >= 2 && words[1] == "package") return DumpsysPackage(tablet, words);
    if (program == "ls") return Ls(tablet, words);
    if (program == "stat") return Stat(tablet, words);
    if (program == "dd") return Dd(tablet, words);
    if (program == "tail") return Tail(tablet, words);
    if (program == "cat") return Cat(tablet, words);
    if (program == "uname" && words.size() == 2 && words[1] == "-r") return {tablet.kernel_version + "\n"};
    if (program == "echo") {
        std::string out;
        for (std::size_t i = 1; i < words.size(); ++i) out += (i > 1 ? " " : "") + words[i];
        return {out + "\n"};
    }
    // Gives an empty result for a command that isn't its own, so the search goes on. Coming this
    // late, it doesn't see a command answered above.
    if (auto done = tablet.RunFileCommand(words)) return *done;
    // The companion package installs, but it has no code behind its service.
    if (program == "am" && words.size() == 3 && words[1] == "startservice")
        return {"Starting service: Intent { cmp=" + words[2] + " }\n", "Error: Not found; no service started.\n", 0};
    // 127 is a shell's exit code for a command it can't find.
    return Fail("/system/bin/sh: " + program + ": inaccessible or not found\n", 127);
}

}  // namespace tabletsim
