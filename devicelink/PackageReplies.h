#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace devicelink {

// Readers of the package manager's output, for the route that has nothing but adb. Each takes
// the whole output and does no I/O.

// `pm list packages -f`: (package, base APK path) in the order listed. The path may hold "=",
// so the package is what follows the last one; lines without a path are skipped.
std::vector<std::pair<std::string, std::string>> ReadPackagePaths(std::string_view output);

// One package's block of `dumpsys package`.
struct PackageDump {
    std::string version_code, version_name, code_path;
    std::vector<std::string> splits;  // the split names after "base"
    std::string first_install;        // "2024-01-10 10:00:00": package level, or under "User 0:"
};
// Every "  Package [name] (…):" block of `dumpsys package packages` (or of one package's dump),
// by package. Lines of other sections are skipped.
std::map<std::string, PackageDump> ReadPackageDump(std::string_view output);

// `stat -c '%s %Y %n' <paths>` lines: path → (size, modification time).
struct FileFacts {
    std::uint64_t size = 0;
    std::int64_t modified = 0;
};
std::map<std::string, FileFacts> ReadStatLines(std::string_view output);

// `ls -l <files>` lines of regular files, toybox ("-rw-r--r-- 1 system system SIZE YYYY-MM-DD
// HH:MM path") or toolbox (no link count, the name's last part only): name as listed → (size,
// modification time to the minute, read as UTC).
std::map<std::string, FileFacts> ReadLsLongLines(std::string_view output);

// A word as the tablet's shell reads it back: in single quotes, a quote as '\''.
std::string TabletShellQuoted(std::string_view word);

}  // namespace devicelink
