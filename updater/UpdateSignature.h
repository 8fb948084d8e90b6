#pragma once

#include <string>
#include <string_view>

namespace updater {

// The public half of the update key, beside the programs: a PEM Ed25519 public key.
inline constexpr const char* kUpdateKeyFile = "update-key.pub";

// What the publisher's update key signs for a package: its SHA-256 (lower case) and the
// version it installs, as "sha256=<hex>\nversion=<version>\n".
std::string SignedPackageText(std::string_view sha256, std::string_view version);

// Whether `signature` (128 hex digits) is the Ed25519 signature of SignedPackageText(sha256,
// version) by the public key in the PEM file at `public_key_path`. False for a missing or
// unreadable key, a key of another kind, or any malformed signature.
bool PackageSignatureValid(const std::string& public_key_path, std::string_view sha256, std::string_view version,
                           std::string_view signature);

}  // namespace updater
