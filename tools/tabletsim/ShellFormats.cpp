/*
 * Gives the simulated shell tools one shared way to order packages, print times and sizes, and
 * report failure, so that their outputs agree.
 */
#include "tools/tabletsim/ShellFormats.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace tabletsim {

ShellResult Fail(std::string error, int code) { return {{}, std::move(error), code}; }

std::vector<AppPackage> PackagesInManagerOrder(const TabletState& tablet) {
    auto packages = tablet.Packages();
    // The 32-bit FNV-1a hash of the name: the order looks arbitrary but is the same on each run.
    const auto order = [](const std::string& name) {
        std::uint32_t hash = 2166136261u;
        for (const char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
        return hash;
    };
    // Packages with equal hashes keep the order Packages() gave them.
    std::stable_sort(packages.begin(), packages.end(),
                     [&](const AppPackage& a, const AppPackage& b) { return order(a.package) < order(b.package); });
    return packages;
}

std::string DateTime(std::int64_t seconds, bool with_seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    // Broken down as UTC, so the text does not depend on the host's time zone.
    gmtime_r(&time, &parts);
    char text[32];
    if (with_seconds) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    else std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &parts);
    return text;
}

std::string HumanSize(std::uint64_t bytes) {
    static constexpr const char* kUnits[] = {"", "K", "M", "G", "T"};
    double value = static_cast<double>(bytes);
    int unit = 0;
    // The step up comes at 1000, not 1024: 1000 bytes become 0.98 and print as "1.0K", while 999
    // stay "999". T is the last unit, so bigger values only get more digits.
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

}  // namespace tabletsim
