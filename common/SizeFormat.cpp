#include "common/SizeFormat.h"

#include <cstdio>

namespace common {
namespace {

constexpr std::uint32_t kKilo = 1024;
// This is 1048575, one KB short of 1 GB, so the largest text in the second unit is "1023MB".
constexpr std::uint32_t kLargestInSecondUnit = 0xFFFFF;

std::string Whole(std::uint32_t value, const char* unit) { return std::to_string(value) + unit; }

std::string OneDecimal(double value, const char* unit) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%s", value, unit);
    return text;
}

}  // namespace

std::string FormatListSize(std::uint64_t bytes) {
    char text[64];
    // Below this bound the quotient is at most 1023, so the cast to int loses nothing.
    if (bytes >= 1048576)
        std::snprintf(text, sizeof text, "%.2fM", static_cast<double>(bytes) / 1024 / 1024);
    else
        std::snprintf(text, sizeof text, "%d K", static_cast<int>(bytes / 1024));
    return text;
}

std::string FormatSizeKB(std::uint32_t kilobytes) {
    if (kilobytes < kKilo) return Whole(kilobytes, "KB");
    if (kilobytes <= kLargestInSecondUnit) return Whole(kilobytes / kKilo, "MB");
    return OneDecimal(kilobytes / 1048576.0, "GB");
}

}  // namespace common
