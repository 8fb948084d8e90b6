/*
 * Turns text printed by getprop, df and adb's device list into maps, storage figures and device
 * entries. Each reader takes its output apart line by line through platform::TakeLine, passes over
 * lines that don't have the expected shape, and copies what it keeps into its own strings, so a
 * result doesn't depend on the output text living on. ReadDf goes further: it first collects the
 * mounts it can read, using Trimmed, Fields and DfSizeKb, and then chooses internal and shared
 * storage among them. No state is kept between calls.
 */
#include "devicelink/AdbDeviceReplies.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>

#include "platform/TextCodec.h"

namespace devicelink {
namespace {

std::string_view Trimmed(std::string_view text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// A run of spaces or tabs is one separator, so padded columns yield no empty fields. The views
// point into the caller's text and must not outlive it.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t at = 0;
    while (at < line.size()) {
        const std::size_t start = line.find_first_not_of(" \t", at);
        if (start == std::string_view::npos) break;
        const std::size_t end = line.find_first_of(" \t", start);
        fields.push_back(line.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        at = end == std::string_view::npos ? line.size() : end;
    }
    return fields;
}

// The volume id of a removable card's mount ("/storage/3A4B-1C2D", "/mnt/media_rw/3A4B-1C2D",
// "/mnt/installer/0/3A4B-1C2D"); empty for anything else.
std::string_view RemovableVolumeId(std::string_view mount) {
    const bool card_place = mount.starts_with("/storage/") || mount.starts_with("/mnt/media_rw/") || mount.starts_with("/mnt/installer/") ||
                            mount.starts_with("/mnt/user/") || mount.starts_with("/mnt/pass_through/");
    if (!card_place) return {};
    // Only the last path component is judged, so a folder mounted below a card, such as
    // /storage/3A4B-1C2D/x, gives an empty id.
    const std::string_view id = mount.substr(mount.rfind('/') + 1);
    return IsRemovableVolumeId(id) ? id : std::string_view();
}

// Mounts that never hold the user's data: the system's own, kernel and runtime folders.
bool IsSystemMount(std::string_view mount) {
    if (mount == "/" || mount == "/cache") return true;
    // The added slash makes /dev cover /dev/shm but not /develop. With /mnt listed, /mnt/sdcard
    // can't become internal storage by its size, though ReadDf still finds it by name as shared
    // storage.
    for (const std::string_view prefix : {"/system", "/vendor", "/product", "/odm", "/oem", "/apex", "/dev", "/proc", "/sys", "/acct",
                                          "/config", "/metadata", "/mnt", "/persist", "/firmware", "/efs", "/bt_firmware", "/dsp"})
        if (mount == prefix || mount.starts_with(std::string(prefix) + "/")) return true;
    return false;
}

}  // namespace

bool IsRemovableVolumeId(std::string_view name) {
    // Four hex digits, a dash, four hex digits: names like "emulated" (8 characters) already fail
    // on length.
    if (name.size() != 9 || name[4] != '-') return false;
    for (std::size_t i = 0; i < name.size(); ++i)
        if (i != 4 && !std::isxdigit(static_cast<unsigned char>(name[i]))) return false;
    return true;
}

// A repeated key keeps its last value, and a value still open when the output ends is dropped.
std::map<std::string, std::string> ReadGetprop(std::string_view output) {
    std::map<std::string, std::string> properties;
    std::string key, value;
    bool open = false;  // a value that has not reached its "]" yet
    while (!output.empty()) {
        std::string_view line = platform::TakeLine(output);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (open) {
            // While a value is open, a line belongs to it whatever it looks like. "[a]: [x"
            // followed by "y]" stores "x", a line feed and "y" under a.
            if (line.ends_with(']')) {
                value += "\n" + std::string(line.substr(0, line.size() - 1));
                properties[key] = value;
                open = false;
            } else {
                value += "\n" + std::string(line);
            }
            continue;
        }
        if (!line.starts_with('[')) continue;
        const std::size_t key_end = line.find("]: [");
        if (key_end == std::string_view::npos) continue;
        key = std::string(line.substr(1, key_end - 1));
        const std::string_view rest = line.substr(key_end + 4);
        // For "[k]: []" the rest is just "]", so the key is stored with an empty value rather than
        // skipped.
        if (rest.ends_with(']')) {
            properties[key] = std::string(rest.substr(0, rest.size() - 1));
        } else {
            value = std::string(rest);
            open = true;
        }
    }
    return properties;
}

// Works in kilobytes and rounds to the nearest: "1.5M" is 1.5 * 1024 = 1536, "27G" is 28311552.
std::optional<std::uint64_t> DfSizeKb(std::string_view text) {
    if (text.empty()) return std::nullopt;
    double multiplier = 1;  // no unit: 1K blocks
    switch (text.back()) {
        case 'K': multiplier = 1; break;
        case 'M': multiplier = 1024; break;
        case 'G': multiplier = 1024.0 * 1024; break;
        case 'T': multiplier = 1024.0 * 1024 * 1024; break;
        default:
            if (text.back() < '0' || text.back() > '9') return std::nullopt;
    }
    if (text.back() < '0' || text.back() > '9') text.remove_suffix(1);
    // A lone unit such as "K" is empty by now and refused. Letting only digits and dots through
    // keeps signs, exponents and words like "inf" away from strtod.
    if (text.empty() || text.find_first_not_of("0123456789.") != std::string_view::npos) return std::nullopt;
    const double kb = std::strtod(std::string(text).c_str(), nullptr) * multiplier + 0.5;
    // No storage holds 2^64 KB: such a figure is no size, and would not convert.
    if (!(kb < 18446744073709551616.0)) return std::nullopt;
    return static_cast<std::uint64_t>(kb);
}

std::optional<StorageFigures> ReadDf(std::string_view output) {
    struct Mount {
        std::uint64_t total = 0, free = 0;
    };
    // std::less<> lets find take a string_view without building a string. The pointers taken below
    // stay valid because nothing is added after the reading loop.
    std::map<std::string, Mount, std::less<>> mounts;
    while (!output.empty()) {
        const std::string_view line = Trimmed(platform::TakeLine(output));
        const auto fields = Fields(line);
        if (fields.size() < 4 || fields[0] == "Filesystem") continue;
        // toolbox: "<mount> <size> <used> <free> <blksize>"; toybox: "<device> <size> <used> <avail> <use%> <mount>":
        // what is left stands fourth in both.
        const bool toybox = fields.size() >= 6 && fields[4].ends_with('%');
        // "/dev/block/dm-0 27G 9G 18G 34% /data" names its mount in the sixth field, "/data 27G 9G
        // 18G 4096" in the first.
        const std::string_view mount = toybox ? fields[5] : fields[0];
        const auto total = DfSizeKb(fields[1]);
        const auto free = DfSizeKb(fields[3]);
        // "df: /x: Permission denied" also has four fields and gets this far; its words are no
        // sizes, so it is dropped here.
        if (!total || !free) continue;
        // emplace keeps the first line when a mount is listed twice.
        mounts.emplace(std::string(mount), Mount{*total, *free});
    }
    const auto find = [&](std::string_view name) -> const Mount* {
        const auto it = mounts.find(name);
        return it == mounts.end() ? nullptr : &it->second;
    };
    // Internal storage: /data; else the filesystem the shared storage lies on (a rooted tablet may
    // show its data partition only under a mirror); else the largest mount that can hold data.
    const Mount* internal = find("/data");
    for (const char* name : {"/storage/emulated", "/sdcard"})
        if (!internal) internal = find(name);
    if (!internal) {
        const Mount* largest = nullptr;
        for (const auto& [mount, figures_of] : mounts)
            if (mount.starts_with('/') && !IsSystemMount(mount) && RemovableVolumeId(mount).empty() && (!largest || figures_of.total > largest->total))
                largest = &figures_of;
        internal = largest;
    }
    // The SD card: the first removable volume, however many places it is mounted at; without
    // one, the shared storage as the described tablets show it.
    const Mount* shared = nullptr;
    // The map is sorted by path, so "first" means lowest path, not first printed:
    // /mnt/media_rw/3A4B-1C2D comes before /storage/3A4B-1C2D.
    for (const auto& [mount, figures_of] : mounts)
        if (!RemovableVolumeId(mount).empty()) {
            shared = &figures_of;
            break;
        }
    // Without /data and without a card, internal and shared may both point to the same mount, for
    // example /storage/emulated.
    for (const char* name : {"/storage/emulated", "/storage/sdcard0", "/sdcard", "/mnt/sdcard"})
        if (!shared) shared = find(name);
    if (!internal && !shared) return std::nullopt;
    StorageFigures figures;
    // The figures have 32 bits, so larger sizes stop at the maximum instead of wrapping: "5T" is
    // 5368709120 KB and becomes 4294967295.
    const auto kb = [](std::uint64_t value) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, UINT32_MAX)); };
    if (internal) {
        figures.internal_total = kb(internal->total);
        figures.internal_free = kb(internal->free);
    } else {
        // Keeps an unknown size apart from a real size of zero.
        figures.internal_unknown = true;
    }
    if (shared) {
        figures.sd_total = kb(shared->total);
        figures.sd_free = kb(shared->free);
    }
    return figures;
}

std::vector<ListedDevice> ReadDeviceList(std::string_view output) {
    std::vector<ListedDevice> devices;
    while (!output.empty()) {
        std::string_view line = platform::TakeLine(output);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const std::size_t tab = line.find('\t');
        // The heading line has no tab, and lines starting with "* " are adb's own messages about
        // starting its daemon.
        if (tab == std::string_view::npos || tab == 0 || line.starts_with("* ")) continue;
        // The state is everything after the tab, so a "no permissions" text keeps its explanation.
        devices.push_back({std::string(line.substr(0, tab)), std::string(line.substr(tab + 1))});
    }
    return devices;
}

// Only "no permissions" is matched by its beginning, because an explanation follows it; the other
// states must match whole, and an empty one is kOther.
TabletBlock BlockOfState(std::string_view state) {
    if (state == "device") return TabletBlock::kNone;
    if (state == "unauthorized") return TabletBlock::kUnauthorized;
    if (state.starts_with("no permissions")) return TabletBlock::kNoPermissions;
    if (state == "offline") return TabletBlock::kOffline;
    return TabletBlock::kOther;
}

}  // namespace devicelink
