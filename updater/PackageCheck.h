#pragma once

#include <optional>
#include <string>

namespace updater {

// The SHA-256 of a file as 64 lower-case hex digits; nothing when it cannot be read.
std::optional<std::string> FileSha256(const std::string& path);

// Whether `digest` is a SHA-256 as hex text (64 digits, either case).
bool IsSha256Text(const std::string& digest);

// Whether the file's SHA-256 is `expected` (hex, either case).
bool PackageMatches(const std::string& path, const std::string& expected);

// Starts a verified installer: made executable for its owner only, started as argv of its
// path alone (no shell), detached in its own session, in `directory`, without waiting.
bool StartInstaller(const std::string& path, const std::string& directory);

}  // namespace updater
