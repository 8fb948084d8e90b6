#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace apps {

// The APK files worth backing up in the output of `ls /data/app/`: lines cut at LF and
// trimmed (so CR LF listings give clean names), kept when they are one path component
// ending in ".apk" (any case). Error lines ("opendir failed, Permission denied") and the
// per-app folders of newer Android are skipped, never taken for files.
std::vector<std::string> BackupNamesFromListing(std::string_view output);

// Whether a file name ends in ".apk", in any case.
bool HasApkExtension(std::string_view name);

// The byte count of adb's "…: 1 file pulled, 0 skipped. … (N bytes in …)" line; none when
// the output has no such line (an error, a missing file, a broken link).
std::optional<std::uint64_t> PulledBytes(std::string_view output);

}  // namespace apps
