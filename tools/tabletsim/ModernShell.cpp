#include "tools/tabletsim/ModernShell.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>
#include <array>
#include <map>

namespace tabletsim {
namespace {

constexpr std::uint64_t kBlockBytes = 512;
constexpr const char* kAppRoot = "/data/app";

ShellResult Fail(std::string error, int code = 1) { return {{}, std::move(error), code}; }

// The package manager lists packages in its own (hash) order, never sorted.
std::vector<AppPackage> PackagesInManagerOrder(const TabletState& tablet) {
    auto packages = tablet.Packages();
    const auto order = [](const std::string& name) {
        std::uint32_t hash = 2166136261u;
        for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        return hash;
    };
    std::stable_sort(packages.begin(), packages.end(),
                     [&](const AppPackage& a, const AppPackage& b) { return order(a.package) < order(b.package); });
    return packages;
}

// "2024-05-01 12:33:04", or without seconds as ls shows it.
std::string DateTime(std::int64_t seconds, bool with_seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    gmtime_r(&time, &parts);
    char text[32];
    if (with_seconds) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    else std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
    return text;
}

// toybox's human-readable size: "4.0K", "12M"; one decimal below 10.
std::string HumanSize(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"", "K", "M", "G", "T"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    while (value >= 1000 && unit < 4) {
        value /= 1024;
        ++unit;
    }
    char text[16];
    if (unit == 0) std::snprintf(text, sizeof text, "%" PRIu64, bytes);
    else if (value < 10) std::snprintf(text, sizeof text, "%.1f%s", value, kUnits[unit]);
    else std::snprintf(text, sizeof text, "%.0f%s", value, kUnits[unit]);
    return text;
}

ShellResult GetProp(const TabletState& tablet, const std::vector<std::string>& words) {
    const auto properties = ModernProperties(tablet);
    if (words.size() >= 2) {
        for (const auto& [key, value] : properties)
            if (key == words[1]) return {value + "\n"};
        return {"\n"};
    }
    std::string out;
    for (const auto& [key, value] : properties) out += "[" + key + "]: [" + value + "]\n";
    return {out};
}

// toybox df: 1K blocks, columns as wide as their widest entry, no newline after the last row.
ShellResult Df(const TabletState& tablet) {
    struct Row {
        std::string device;
        std::uint64_t total, used;
        std::string mount;
    };
    const std::uint64_t data_total = tablet.internal_total_kb, data_used = tablet.internal_total_kb - tablet.internal_free_kb;
    std::vector<Row> rows = {
        {"/dev/block/dm-7", 6165348, 6149104, "/"},
        {"tmpfs", 3871088, 1724, "/dev"},
        {"tmpfs", 3871088, 0, "/mnt"},
        {"/dev/block/dm-8", 729544, 727656, "/system_ext"},
        {"/dev/block/dm-9", 3121320, 3112884, "/product"},
        {"/dev/block/dm-10", 966124, 963600, "/vendor"},
        {"tmpfs", 3871088, 0, "/apex"},
        {"/dev/block/loop3", 232, 204, "/apex/com.android.tzdata@339990000"},
        {"/dev/block/loop5", 24140, 24112, "/apex/com.android.runtime@1"},
        {"/dev/block/dm-45", data_total, data_used, "/data"},
        {"tmpfs", 3871088, 0, "/data_mirror"},
        {"/dev/fuse", data_total, data_used, "/storage/emulated"},
    };
    // A card as Android 11+ mounts it: the volume at /mnt/media_rw, the FUSE view of it at /storage.
    if (tablet.sd_total_kb > 0) {
        rows.push_back({"/dev/block/vold/public:179,129", tablet.sd_total_kb, tablet.sd_total_kb - tablet.sd_free_kb, "/mnt/media_rw/3A4B-1C2D"});
        rows.push_back({"/dev/fuse", tablet.sd_total_kb, tablet.sd_total_kb - tablet.sd_free_kb, "/storage/3A4B-1C2D"});
    }
    std::size_t widths[4] = {10, 9, 4, 9};
    std::vector<std::array<std::string, 5>> cells;
    for (const Row& row : rows) {
        const std::uint64_t available = row.total - row.used;
        const unsigned percent = row.total ? static_cast<unsigned>((row.used * 100 + row.total - 1) / row.total) : 0;
        cells.push_back({row.device, std::to_string(row.total), std::to_string(row.used), std::to_string(available), std::to_string(percent) + "%"});
        for (int i = 0; i < 4; ++i) widths[i] = std::max(widths[i], cells.back()[static_cast<std::size_t>(i)].size());
    }
    std::string out;
    char line[512];
    std::snprintf(line, sizeof line, "%-*s %*s %*s %*s Use%% Mounted on", static_cast<int>(widths[0]), "Filesystem",
                  static_cast<int>(widths[1]), "1K-blocks", static_cast<int>(widths[2]), "Used", static_cast<int>(widths[3]), "Available");
    out += line;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& c = cells[i];
        std::snprintf(line, sizeof line, "\n%-*s %*s %*s %*s %4s %s", static_cast<int>(widths[0]), c[0].c_str(), static_cast<int>(widths[1]),
                      c[1].c_str(), static_cast<int>(widths[2]), c[2].c_str(), static_cast<int>(widths[3]), c[3].c_str(), c[4].c_str(),
                      rows[i].mount.c_str());
        out += line;
    }
    return {out};
}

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
        if ((user_only && package.system) || (system_only && !package.system)) continue;
        const auto apks = tablet.ApkPaths(package.package);
        out += "package:" + (paths && !apks.empty() ? apks.front() + "=" : std::string()) + package.package + "\n";
    }
    return {out};
}

ShellResult PackagePath(const TabletState& tablet, const std::string& name) {
    const auto apks = tablet.ApkPaths(name);
    if (apks.empty()) return {{}, {}, 1};
    std::string out;
    for (const auto& apk : apks) out += "package:" + apk + "\n";
    return {out};
}

std::string PackageBlock(const TabletState& tablet, const AppPackage& package) {
    const std::string code = tablet.CodePath(package.package);
    const auto apks = tablet.ApkPaths(package.package);
    const std::int64_t time = apks.empty() ? 0 : tablet.FileTime(apks.front());
    std::string splits = "base";
    for (const auto& [split, bytes] : package.splits) splits += ", " + split;
    char id[16];
    std::snprintf(id, sizeof id, "%07x", static_cast<unsigned>(std::hash<std::string>{}(package.package) & 0xFFFFFFF));
    const std::string when = DateTime(time, true);
    std::string out = "  Package [" + package.package + "] (" + id + "):\n";
    out += "    appId=" + std::to_string(package.system ? 1000 : 10000 + (std::hash<std::string>{}(package.package) % 400)) + "\n";
    out += "    pkg=Package{" + std::string(id) + " " + package.package + "}\n";
    out += "    codePath=" + code + "\n";
    out += "    resourcePath=" + code + "\n";
    out += "    legacyNativeLibraryDir=" + code + "/lib\n";
    out += "    extractNativeLibs=false\n    primaryCpuAbi=null\n    secondaryCpuAbi=null\n    cpuAbiOverride=null\n";
    out += "    versionCode=" + std::to_string(package.version_code) + " minSdk=21 targetSdk=33\n";
    out += "    minExtensionVersions=[]\n";
    out += "    versionName=" + package.version_name + "\n";
    out += "    usesNonSdkApi=false\n";
    out += "    splits=[" + splits + "]\n";
    out += "    apkSigningVersion=2\n";
    out += std::string("    flags=[ ") + (package.system ? "SYSTEM " : "") + "HAS_CODE ALLOW_CLEAR_USER_DATA ALLOW_BACKUP ]\n";
    out += "    privateFlags=[ PRIVATE_FLAG_ACTIVITIES_RESIZE_MODE_RESIZEABLE_VIA_SDK_VERSION ALLOW_AUDIO_PLAYBACK_CAPTURE "
           "PRIVATE_FLAG_ALLOW_NATIVE_HEAP_POINTER_TAGGING ]\n";
    out += "    forceQueryable=false\n    queriesPackages=[]\n";
    out += "    dataDir=/data/user/0/" + package.package + "\n";
    out += "    supportsScreens=[small, medium, large, xlarge, resizeable, anyDensity]\n";
    out += "    timeStamp=" + when + "\n";
    out += "    lastUpdateTime=" + when + "\n";
    if (!package.system) out += "    installerPackageName=com.android.shell\n";
    out += "    signatures=PackageSignatures{" + std::string(id) + " version:2, signatures:[ca97cd1f], past signatures:[]}\n";
    out += "    installPermissionsFixed=true\n";
    out += "    pkgFlags=[ HAS_CODE ALLOW_CLEAR_USER_DATA ALLOW_BACKUP ]\n";
    out += "    requested permissions:\n      android.permission.INTERNET\n";
    out += "    install permissions:\n      android.permission.INTERNET: granted=true\n";
    // From Android 11 the first install time is kept per user.
    out += "    User 0: ceDataInode=311793 installed=true hidden=false suspended=false distractionFlags=0 stopped=false "
           "notLaunched=false enabled=0 instant=false virtual=false\n";
    out += "      firstInstallTime=" + when + "\n";
    out += "      gids=[3003]\n      runtime permissions:\n";
    return out;
}

// Updated system apps' factory copies, as the section after "Packages:" lists them.
std::string HiddenSystemPackages(const TabletState& tablet) {
    std::string blocks;
    for (const auto& package : PackagesInManagerOrder(tablet)) {
        if (package.factory_version_name.empty()) continue;
        AppPackage factory = package;
        factory.version_name = package.factory_version_name;
        factory.version_code = package.factory_version_code;
        factory.splits.clear();
        std::string block = PackageBlock(tablet, factory);
        const std::string installed = tablet.CodePath(package.package), system = "/system/app/" + package.package;
        for (std::size_t at; !installed.empty() && (at = block.find(installed)) != std::string::npos;) block.replace(at, installed.size(), system);
        blocks += block;
    }
    return blocks.empty() ? std::string() : "\nHidden system packages:\n" + blocks;
}

ShellResult DumpsysPackage(const TabletState& tablet, const std::vector<std::string>& words) {
    // "dumpsys package packages": the Packages section, every package, then the factory copies.
    if (words.size() >= 3 && words[2] == "packages") {
        std::string out = "Packages:\n";
        for (const auto& package : PackagesInManagerOrder(tablet)) out += PackageBlock(tablet, package);
        return {out + HiddenSystemPackages(tablet)};
    }
    std::vector<AppPackage> selection;
    if (words.size() >= 3) {
        const auto package = tablet.Package(words[2]);
        if (!package) return {"Unable to find package: " + words[2] + "\n"};
        selection.push_back(*package);
    } else {
        selection = PackagesInManagerOrder(tablet);
    }
    std::string out =
        "Activity Resolver Table:\n  Non-Data Actions:\n      android.intent.action.MAIN:\n"
        "        a1c3e5f " + selection.front().package + "/.MainActivity filter 9b8d7f1\n\n"
        "Key Set Manager:\n";
    for (const auto& package : selection) out += "  [" + package.package + "]\n      Signing KeySets: 57\n";
    out += "\nPackages:\n";
    for (const auto& package : selection) out += PackageBlock(tablet, package);
    if (words.size() < 3) out += HiddenSystemPackages(tablet);
    out += "\nQueries:\n  system apps queryable: false\n";
    return {out};
}

std::string PermissionDenied(const std::string& tool, const std::string& path) { return tool + ": " + path + ": Permission denied\n"; }

bool ShellMayList(const std::string& path) {
    std::string clean = path;
    while (clean.size() > 1 && clean.back() == '/') clean.pop_back();
    return clean != kAppRoot && clean != "/data";
}

ShellResult Ls(const TabletState& tablet, const std::vector<std::string>& words) {
    bool longForm = false;
    std::vector<std::string> paths;
    for (std::size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "-l") longForm = true;
        else paths.push_back(words[i]);
    }
    ShellResult result;
    const auto line = [&](const std::string& shown, const std::string& file_path) {
        if (!longForm) return shown + "\n";
        const auto size = tablet.FileSize(file_path);
        char text[256];
        std::snprintf(text, sizeof text, "-rw-r--r-- 1 system system %" PRIu64 " %s %s\n", size.value_or(0),
                      DateTime(tablet.FileTime(file_path), false).c_str(), shown.c_str());
        return std::string(text);
    };
    for (const auto& path : paths) {
        if (auto custom = tablet.CustomListing(path)) {
            result.out += *custom;
            continue;
        }
        if (tablet.FileSize(path)) {
            result.out += line(path, path);
            continue;
        }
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
        if (longForm) {
            std::uint64_t blocks = 0;
            for (const auto& name : names) blocks += (tablet.FileSize(folder + name).value_or(0) + 1023) / 1024;
            result.out += "total " + std::to_string(blocks) + "\n";
        }
        for (const auto& name : names) result.out += line(name, folder + name);
    }
    return result;
}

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
        if (key == "if") input = value;
        else if (key == "bs") block = std::max<std::uint64_t>(1, Number(value));
        else if (key == "skip") skip = Number(value);
        else if (key == "count") count = Number(value);
        else if (key == "iflag") {
            skip_bytes = value.find("skip_bytes") != std::string::npos;
            count_bytes = value.find("count_bytes") != std::string::npos;
        } else if (key == "of") {
            discard = value == "/dev/null";
            if (!discard) output = value;
        } else if (key != "status") {
            return Fail("dd: unknown option " + word + "\n");
        }
    }
    const std::uint64_t start = skip_bytes ? skip : skip * block;
    const std::uint64_t wanted = count == UINT64_MAX ? UINT64_MAX : (count_bytes ? count : count * block);
    auto bytes = tablet.FileRange(input, start, wanted);
    if (!bytes) return Fail("dd: " + input + ": No such file or directory\n");
    ShellResult result;
    result.out = std::move(*bytes);
    const std::uint64_t whole = result.out.size() / block, partial = result.out.size() % block ? 1 : 0;
    char text[256];
    std::snprintf(text, sizeof text, "%" PRIu64 "+%" PRIu64 " records in\n%" PRIu64 "+%" PRIu64 " records out\n%zu bytes (%s) copied, 0.000412 s, %s/s\n",
                  whole, partial, whole, partial, result.out.size(), HumanSize(result.out.size()).c_str(), HumanSize(result.out.size() * 2427).c_str());
    result.err = text;
    if (!output.empty()) tablet.PutFile(output, std::move(result.out));
    if (discard || !output.empty()) result.out.clear();
    return result;
}

ShellResult Tail(const TabletState& tablet, const std::vector<std::string>& words) {
    if (words.size() != 4 || words[1] != "-c") return Fail("tail: Unknown option\n");
    const auto size = tablet.FileSize(words[3]);
    if (!size) return Fail("tail: " + words[3] + ": No such file or directory\n");
    const std::string& amount = words[2];
    const std::uint64_t from = amount.starts_with('+') ? std::max<std::uint64_t>(1, Number(amount.substr(1))) - 1
                                                       : *size - std::min(*size, Number(amount));
    return {tablet.FileRange(words[3], from, *size).value_or("")};
}

ShellResult Cat(const TabletState& tablet, const std::vector<std::string>& words) {
    ShellResult result;
    for (std::size_t i = 1; i < words.size(); ++i) {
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
    if (words.size() <= verb) return Fail("usage: pm [list|path|install|uninstall]\n", 255);
    const std::string& what = words[verb];
    if (what == "list" && words.size() > verb + 1 && words[verb + 1] == "packages") return ListPackages(tablet, words, verb + 2);
    if (what == "path" && words.size() == verb + 2) return PackagePath(tablet, words[verb + 1]);
    if (what == "uninstall" && words.size() == verb + 2) {
        const std::string answer = tablet.Uninstall(words[verb + 1]);
        return {answer, {}, answer.starts_with("Success") ? 0 : 1};
    }
    if (what == "install" && words.size() >= verb + 2) {
        const bool replace = std::find(words.begin() + static_cast<long>(verb), words.end(), "-r") != words.end();
        const std::string answer = tablet.InstallApk(words.back(), replace);
        return {answer, {}, answer.starts_with("Success") ? 0 : 1};
    }
    return Fail("Unknown command: " + what + "\n", 255);
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ModernProperties(const TabletState& tablet) {
    std::map<std::string, std::string> properties = {
        {"DEVICE_PROVISIONED", "1"},
        {"dalvik.vm.heapsize", "512m"},
        {"persist.sys.locale", "zh-CN"},
        {"persist.sys.timezone", "Asia/Shanghai"},
        {"persist.sys.device_name", tablet.model + " 的平板"},
        // Some values span lines.
        {"persist.sys.boot.reason.history", "reboot,1701999000\nreboot,shell,1701990000\nreboot,userrequested,1701900000"},
        {"ro.boot.serialno", tablet.serial},
        {"ro.build.characteristics", "tablet"},
        {"ro.build.fingerprint", tablet.manufacturer + "/" + tablet.product_name + "/" + tablet.device_name + ":" + tablet.android_version +
                                     "/TP1A.220624.014/V14.0.3:user/release-keys"},
        {"ro.build.id", "TP1A.220624.014"},
        {"ro.build.version.release", tablet.android_version},
        {"ro.build.version.sdk", "33"},
        {"ro.build.version.security_patch", "2023-09-01"},
        {"ro.product.brand", tablet.manufacturer},
        {"ro.product.cpu.abi", "arm64-v8a"},
        {"ro.product.device", tablet.device_name},
        {"ro.product.manufacturer", tablet.manufacturer},
        {"ro.product.model", tablet.model},
        {"ro.product.name", tablet.product_name},
        {"ro.serialno", tablet.serial},
        {"sys.boot_completed", "1"},
    };
    return {properties.begin(), properties.end()};
}

// Android 4.4's toolbox df: whole units, "Filesystem Size Used Free Blksize", the mount first
// (as a capture of a 4.4 tablet shows it).
ShellResult ToolboxDf(const TabletState& tablet) {
    const auto units = [](std::uint64_t kb) {
        if (kb >= 1024 * 1024) return std::to_string(kb / (1024 * 1024)) + "G";
        if (kb >= 1024) return std::to_string(kb / 1024) + "M";
        return std::to_string(kb) + "K";
    };
    std::string out = "Filesystem             Size   Used   Free   Blksize\n";
    const auto row = [&](const std::string& mount, std::uint64_t total, std::uint64_t free, const char* block) {
        std::string line = mount;
        line.resize(std::max<std::size_t>(line.size() + 1, 20), ' ');
        for (const std::string& cell : {units(total), units(total - free), units(free)}) line += std::string(7 - std::min<std::size_t>(cell.size(), 6), ' ') + cell;
        out += line + "   " + block + "\n";
    };
    row("/dev", 498688, 498656, "4096");
    row("/mnt/secure", 498688, 498688, "4096");
    row("/system", 1024 * 1024, 443392, "4096");
    row("/data", tablet.internal_total_kb, tablet.internal_free_kb, "4096");
    row("/cache", 564224, 555008, "4096");
    if (tablet.sd_total_kb > 0) row("/mnt/sdcard", tablet.sd_total_kb, tablet.sd_free_kb, "32768");
    return {out};
}

ShellResult RunModernCommand(TabletState& tablet, const std::vector<std::string>& words) {
    const std::string& program = words[0];
    if (tablet.profile == TabletProfile::kLegacy) {
        // Android 4.4's toolbox: no stat, head or tail; dd counts whole blocks only.
        if (program == "stat" || program == "head" || program == "tail") return Fail(program + ": not found\n", 127);
        if (program == "df") return ToolboxDf(tablet);
        if (program == "dd")
            for (const auto& word : words)
                if (word.starts_with("iflag=") || word.starts_with("status=")) return Fail("dd: unknown operand " + word.substr(0, word.find('=')) + "\n");
    }
    if (program == "getprop") return GetProp(tablet, words);
    if (program == "df") return Df(tablet);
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
    if (program == "rm") {
        for (std::size_t i = 1; i < words.size(); ++i)
            if (words[i] != "-f") tablet.RemoveFile(words[i]);
        return {};
    }
    // The companion package installs, but it has no code behind its service.
    if (program == "am" && words.size() == 3 && words[1] == "startservice")
        return {"Starting service: Intent { cmp=" + words[2] + " }\n", "Error: Not found; no service started.\n", 0};
    return Fail("/system/bin/sh: " + program + ": inaccessible or not found\n", 127);
}

}  // namespace tabletsim
