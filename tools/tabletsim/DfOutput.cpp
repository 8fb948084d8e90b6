/*
 * Prints the tablet's file systems as one of three tables. DfOutput picks the layout: ToolboxDf
 * takes its figures straight from the tablet, while the two toybox layouts share one Mount list
 * from MountsOf and differ in how they print it. Sizes are kept in units of 1024 bytes until a
 * printer formats them, and nothing in the tablet is changed.
 */
#include "tools/tabletsim/DfOutput.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include "tools/tabletsim/ShellFormats.h"

namespace tabletsim {
namespace {

// Free space isn't stored: the printers take it as total_kb - used_kb, which is unsigned, so
// used_kb must not exceed total_kb.
struct Mount {
    std::string device;
    std::uint64_t total_kb, used_kb;
    std::string mount;
};

// The mounts of each Android as captures of its devices show them.
std::vector<Mount> MountsOf(const TabletState& tablet) {
    const std::uint64_t data_total = tablet.internal_total_kb, data_used = tablet.internal_total_kb - tablet.internal_free_kb;
    const std::uint64_t sd_total = tablet.sd_total_kb, sd_used = tablet.sd_total_kb - tablet.sd_free_kb;
    std::vector<Mount> mounts;
    // A profile other than kNougat that gets here uses the second table. In both, /data and
    // /storage/emulated show the same storage, so adding up the rows would count it twice.
    if (tablet.profile == TabletProfile::kNougat) {
        mounts = {
            {"/dev/root", 3030800, 2867664, "/"},
            {"tmpfs", 1911652, 504, "/dev"},
            {"tmpfs", 1911652, 0, "/mnt"},
            {"/dev/block/mmcblk0p38", 253920, 11932, "/cache"},
            {"/dev/block/mmcblk0p41", data_total, data_used, "/data"},
            {"/dev/fuse", data_total, data_used, "/storage/emulated"},
        };
    } else {
        mounts = {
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
    }
    // A card from Android 6 on: the volume at /mnt/media_rw, the FUSE view of it at /storage.
    if (sd_total > 0) {
        mounts.push_back({"/dev/block/vold/public:179,129", sd_total, sd_used, "/mnt/media_rw/3A4B-1C2D"});
        mounts.push_back({"/dev/fuse", sd_total, sd_used, kSdCardFolder});
    }
    return mounts;
}

// Android 4.4's toolbox df: whole units, "Filesystem Size Used Free Blksize", the mount first
// (as a capture of a 4.4 tablet shows it).
std::string ToolboxDf(const TabletState& tablet) {
    // Divides down to whole units: /dev below has 498688 KB in all and 498656 free, shown as 487M,
    // 32K used and 486M, so the columns need not add up.
    const auto units = [](std::uint64_t kb) {
        if (kb >= 1024 * 1024) return std::to_string(kb / (1024 * 1024)) + "G";
        if (kb >= 1024) return std::to_string(kb / 1024) + "M";
        return std::to_string(kb) + "K";
    };
    std::string out = "Filesystem             Size   Used   Free   Blksize\n";
    const auto row = [&](const std::string& mount, std::uint64_t total, std::uint64_t free, const char* block) {
        std::string line = mount;
        // Pads a short name to 20 columns and gives a longer one a single blank.
        line.resize(std::max<std::size_t>(line.size() + 1, 20), ' ');
        // Right-aligns each cell in 7 columns: 487M gets 3 blanks. The cap at 6 leaves at least
        // one blank and keeps the unsigned subtraction from wrapping for longer text.
        for (const std::string& cell : {units(total), units(total - free), units(free)}) line += std::string(7 - std::min<std::size_t>(cell.size(), 6), ' ') + cell;
        out += line + "   " + block + "\n";
    };
    row("/dev", 498688, 498656, "4096");
    row("/mnt/secure", 498688, 498688, "4096");
    row("/system", 1024 * 1024, 443392, "4096");
    row("/data", tablet.internal_total_kb, tablet.internal_free_kb, "4096");
    row("/cache", 564224, 555008, "4096");
    if (tablet.sd_total_kb > 0) row("/mnt/sdcard", tablet.sd_total_kb, tablet.sd_free_kb, "32768");
    return out;
}

// Rounds up, so the smallest use shows: 504 KB of 1911652 gives 1, none gives 0 and a full mount
// 100. A total of 0 gives 0 rather than a division by zero.
unsigned UsePercent(const Mount& mount) {
    return mount.total_kb ? static_cast<unsigned>((mount.used_kb * 100 + mount.total_kb - 1) / mount.total_kb) : 0;
}

// toybox df: 1K blocks, columns as wide as their widest entry, no newline after the last row.
std::string ToyboxDf(const std::vector<Mount>& mounts) {
    // Starts from the lengths of the four headings, so no column gets narrower than its heading.
    // The rows are measured before the heading is printed, since it needs the final widths.
    std::size_t widths[4] = {10, 9, 4, 9};
    std::vector<std::array<std::string, 5>> cells;
    for (const Mount& row : mounts) {
        cells.push_back({row.device, std::to_string(row.total_kb), std::to_string(row.used_kb), std::to_string(row.total_kb - row.used_kb),
                         std::to_string(UsePercent(row)) + "%"});
        for (int i = 0; i < 4; ++i) widths[i] = std::max(widths[i], cells.back()[static_cast<std::size_t>(i)].size());
    }
    std::string out;
    char line[512];
    std::snprintf(line, sizeof line, "%-*s %*s %*s %*s Use%% Mounted on", static_cast<int>(widths[0]), "Filesystem",
                  static_cast<int>(widths[1]), "1K-blocks", static_cast<int>(widths[2]), "Used", static_cast<int>(widths[3]), "Available");
    out += line;
    for (std::size_t i = 0; i < mounts.size(); ++i) {
        const auto& c = cells[i];
        // The newline leads each row, which is why the last one ends without it.
        std::snprintf(line, sizeof line, "\n%-*s %*s %*s %*s %4s %s", static_cast<int>(widths[0]), c[0].c_str(), static_cast<int>(widths[1]),
                      c[1].c_str(), static_cast<int>(widths[2]), c[2].c_str(), static_cast<int>(widths[3]), c[3].c_str(), c[4].c_str(),
                      mounts[i].mount.c_str());
        out += line;
    }
    return out;
}

// toybox df -h: the name in 20 columns (a longer one pushes the sizes along by one blank),
// sizes in 5.
std::string ToyboxHumanDf(const std::vector<Mount>& mounts) {
    std::string out = "Filesystem            Size  Used Avail Use% Mounted on\n";
    char sizes[96];
    for (const Mount& row : mounts) {
        // HumanSize takes bytes, hence the factor 1024.
        std::snprintf(sizes, sizeof sizes, "%5s %5s %5s %3u%% ", HumanSize(row.total_kb * 1024).c_str(), HumanSize(row.used_kb * 1024).c_str(),
                      HumanSize((row.total_kb - row.used_kb) * 1024).c_str(), UsePercent(row));
        std::string line = row.device;
        std::string_view rest = sizes;
        // /dev/block/mmcblk0p38 has 21 characters, so it stays whole and the leading blanks of the
        // first size go; the blank added below is then the only gap.
        if (line.size() < 20) line.resize(20, ' ');
        else rest.remove_prefix(rest.find_first_not_of(' '));
        out += line + " " + std::string(rest) + row.mount + "\n";
    }
    return out;
}

}  // namespace

// human counts only for toybox; toolbox prints the same table either way.
ShellResult DfOutput(const TabletState& tablet, bool human) {
    if (!TraitsOf(tablet.profile).toybox) return {ToolboxDf(tablet)};
    const auto mounts = MountsOf(tablet);
    return {human ? ToyboxHumanDf(mounts) : ToyboxDf(mounts)};
}

}  // namespace tabletsim
