#pragma once

#include <string>
#include <string_view>

namespace common {

inline constexpr std::size_t kMaxDeviceFolderNameBytes = 64;

// A tablet's model (or any outside text) as the name of one folder: it never leads out of
// its parent and never breaks a settings file. "/", "\", NUL, control characters, "]" and
// "=" become "_" (so does a leading ";"), blanks are trimmed, "." and ".." become "_", an
// empty result is "Unknow", and at most kMaxDeviceFolderNameBytes bytes are kept, never
// cutting a character. Ordinary names (Chinese, blanks inside) stay as they are.
std::string DeviceFolderName(std::string_view text);

}  // namespace common
