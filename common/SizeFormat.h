#pragma once

#include <cstdint>
#include <string>

namespace shell {

// 1023 → "1023", 1048575 → "1023KB", 1048576 → "1.0MB", from 2^30 on "x.yGB".
std::string FormatSizeBytes(std::uint32_t bytes);
// 1023 → "1023KB", 1024 → "1MB", above 0xFFFFF → "x.yGB".
std::string FormatSizeKB(std::uint32_t kilobytes);

}  // namespace shell
