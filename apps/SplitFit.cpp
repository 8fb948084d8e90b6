/*
 * Picks from a split app's APK files those that suit one tablet. ReadTabletFit turns getprop
 * output into ABIs and a density, and FitSet compares them with the configuration in each file
 * name. Files that name neither an ABI nor a density are kept.
 */
#include "apps/SplitFit.h"

#include <algorithm>
#include <array>
#include <optional>
#include <utility>

#include "devicelink/AdbDeviceReplies.h"

namespace apps {
namespace {

constexpr std::array<std::string_view, 7> kAbis = {"arm64-v8a", "armeabi-v7a", "armeabi", "x86_64", "x86", "mips64", "mips"};
constexpr std::array<std::pair<std::string_view, int>, 7> kDensities = {
    {{"ldpi", 120}, {"mdpi", 160}, {"tvdpi", 213}, {"hdpi", 240}, {"xhdpi", 320}, {"xxhdpi", 480}, {"xxxhdpi", 640}}};

// "…/split_config.arm64_v8a.apk" → "arm64_v8a"; empty for a file that is no configuration split.
std::string ConfigOf(const std::string& file) {
    const std::string name = file.substr(file.rfind('/') + 1);
    constexpr std::string_view kPrefix = "split_config.", kSuffix = ".apk";
    // The length test matters because prefix and suffix can share a dot: "split_config.apk" has 16
    // characters and passes both other tests, but 13 + 4 = 17, and the subtraction below would
    // wrap around.
    if (!name.starts_with(kPrefix) || !name.ends_with(kSuffix) || name.size() <= kPrefix.size() + kSuffix.size()) return {};
    return name.substr(kPrefix.size(), name.size() - kPrefix.size() - kSuffix.size());
}

// A split names its ABI with "_" for "-" ("arm64_v8a", "x86_64").
std::optional<std::string> AbiOf(const std::string& config) {
    for (const std::string_view abi : kAbis) {
        std::string in_name(abi);
        std::replace(in_name.begin(), in_name.end(), '-', '_');
        if (config == in_name) return std::string(abi);
    }
    return std::nullopt;
}

std::optional<int> DensityOf(const std::string& config) {
    for (const auto& [name, dpi] : kDensities)
        if (config == name) return dpi;
    return std::nullopt;
}

}  // namespace

TabletFit ReadTabletFit(std::string_view getprop) {
    const auto properties = devicelink::ReadGetprop(getprop);
    const auto property = [&](const char* key) {
        const auto it = properties.find(key);
        return it == properties.end() ? std::string() : it->second;
    };
    TabletFit fit;
    std::string list = property("ro.product.cpu.abilist");
    // A missing property leaves an empty piece, which the loop below skips: "armeabi-v7a," gives
    // one ABI, and "," gives none, meaning unknown.
    if (list.empty()) list = property("ro.product.cpu.abi") + "," + property("ro.product.cpu.abi2");
    for (std::size_t at = 0; at <= list.size();) {
        const std::size_t comma = std::min(list.find(',', at), list.size());
        if (comma > at) fit.abis.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    // A missing or non-numeric value gives 0, which FitSet takes as unknown.
    fit.density = std::atoi(property("ro.sf.lcd_density").c_str());
    return fit;
}

FittingSet FitSet(const std::vector<std::string>& files, const TabletFit& tablet) {
    FittingSet set;
    // The chosen ABI split: the tablet's most preferred ABI the set has.
    std::optional<std::size_t> abi_choice;
    bool has_abi_splits = false;
    // The outer loop follows the tablet's order of preference and stops at the first ABI found, so
    // the order of the files does not decide which ABI wins.
    for (std::size_t rank = 0; rank < tablet.abis.size() && !abi_choice; ++rank)
        for (std::size_t i = 0; i < files.size(); ++i)
            if (AbiOf(ConfigOf(files[i])) == tablet.abis[rank]) abi_choice = i;
    // The chosen density split: the smallest at least as dense as the screen, else the densest.
    std::optional<std::size_t> density_choice;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto dpi = DensityOf(ConfigOf(files[i]));
        if (!dpi) continue;
        if (!density_choice) {
            density_choice = i;
            continue;
        }
        // Safe to dereference, as density_choice only ever points to a file with a known density.
        const int best = *DensityOf(ConfigOf(files[*density_choice]));
        const bool dense_enough = *dpi >= tablet.density, best_dense_enough = best >= tablet.density;
        // For a 280 dpi screen and splits of 240, 320 and 480, 240 is taken first, 320 replaces it
        // as dense enough, and 480 does not since it is larger than 320. At 700 dpi none is dense
        // enough and 480 wins.
        if ((dense_enough && (!best_dense_enough || *dpi < best)) || (!dense_enough && !best_dense_enough && *dpi > best)) density_choice = i;
    }
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string config = ConfigOf(files[i]);
        bool keep = true;
        if (AbiOf(config)) {
            has_abi_splits = true;
            // Without a match abi_choice is empty and equals no index, so all ABI splits are left
            // out and `fits` becomes false below.
            keep = tablet.abis.empty() || abi_choice == i;
        } else if (DensityOf(config)) {
            keep = tablet.density <= 0 || density_choice == i;
        }
        (keep ? set.files : set.left_out).push_back(files[i]);
    }
    set.fits = !has_abi_splits || tablet.abis.empty() || abi_choice.has_value();
    return set;
}

}  // namespace apps
