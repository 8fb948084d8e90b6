#pragma once

#include <string_view>

namespace devicelink {

inline constexpr std::size_t kMaxPackageNameLength = 255;

// Android's rule for a package name: parts separated by '.', each of ASCII letters, digits
// and '_', each starting with a letter; apps have two parts or more, a system package may
// have one ("android"); at most kMaxPackageNameLength bytes. Every package name that comes
// from a tablet, a store reply or an APK is checked with this before it reaches an adb
// command, a path or a file name.
bool IsValidPackageName(std::string_view name);

}  // namespace devicelink
