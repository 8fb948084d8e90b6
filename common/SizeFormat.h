#pragma once

#include <cstdint>
#include <string>

namespace common {

// The size in every list (apps, downloads, downloaded packages, the update's package):
// "1023 K" (whole KiB) below 1 MiB, else "1.00M" ("%.2fM" of MiB); 64-bit throughout.
std::string FormatListSize(std::uint64_t bytes);
// 1023 → "1023KB", 1024 → "1MB", above 0xFFFFF → "x.yGB".
std::string FormatSizeKB(std::uint32_t kilobytes);

}  // namespace common
