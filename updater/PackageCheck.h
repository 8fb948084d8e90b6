#pragma once

#include <optional>
#include <string>

#include "platform/UniqueFd.h"

namespace updater {

// The SHA-256 of a file as 64 lower-case hex digits; nothing when it cannot be read.
std::optional<std::string> FileSha256(const std::string& path);

// Whether `digest` is a SHA-256 as hex text (64 digits, either case).
bool IsSha256Text(const std::string& digest);

// Whether the file's SHA-256 is `expected` (hex, either case).
bool PackageMatches(const std::string& path, const std::string& expected);

// An installer that passed its check, held open: what starts is what was checked.
struct CheckedInstaller {
    std::string path;
    platform::UniqueFd file;
};
// The installer at `path` when it is a regular file of ours whose SHA-256 is `sha256`: opened
// once (no link followed) and checked through that descriptor. Nothing, with errno, when it is
// refused (EPERM: not our regular file, EBADMSG: another digest).
std::optional<CheckedInstaller> CheckInstaller(const std::string& path, const std::string& sha256);
// Starts a checked installer from its descriptor: made executable for its owner only, started
// with its path as argv alone (no shell), detached in its own session, in `directory`, without
// waiting. False with errno when it cannot start.
bool StartInstaller(const CheckedInstaller& installer, const std::string& directory);

}  // namespace updater
