#include "common/SizeFormat.h"

#include <cstdio>

namespace shell {
namespace {

constexpr std::uint32_t kKilo = 1024;
constexpr std::uint32_t kLargestInSecondUnit = 0xFFFFF;
constexpr std::uint32_t kGiga = 0x40000000;

std::string Whole(std::uint32_t value, const char* unit) { return std::to_string(value) + unit; }

std::string OneDecimal(double value, const char* unit) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%s", value, unit);
    return text;
}

}  // namespace

std::string FormatSizeBytes(std::uint32_t bytes) {
    if (bytes < kKilo) return Whole(bytes, "");
    if (bytes <= kLargestInSecondUnit) return Whole(bytes / kKilo, "KB");
    if (bytes < kGiga) return OneDecimal(bytes / 1048576.0, "MB");
    return OneDecimal(bytes / 1073741824.0, "GB");
}

std::string FormatSizeKB(std::uint32_t kilobytes) {
    if (kilobytes < kKilo) return Whole(kilobytes, "KB");
    if (kilobytes <= kLargestInSecondUnit) return Whole(kilobytes / kKilo, "MB");
    return OneDecimal(kilobytes / 1048576.0, "GB");
}

}  // namespace shell
