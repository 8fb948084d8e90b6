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

// Starts the installer at `path` when it is a regular file of ours whose SHA-256 is `sha256`:
// the file is opened once (no link followed), checked and started from that descriptor, so
// what runs is what was checked. Made executable for its owner only, started with its path as
// argv alone (no shell), detached in its own session, in `directory`, without waiting. False
// with errno when it is refused (EPERM: not our regular file, EBADMSG: another digest) or
// cannot start.
bool StartInstaller(const std::string& path, const std::string& sha256, const std::string& directory);

}  // namespace updater
