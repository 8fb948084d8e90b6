#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace updater {

// The public half of the update key, beside the programs: a PEM Ed25519 public key.
inline constexpr const char* kUpdateKeyFile = "update-key.pub";

// What the publisher's update key vouches for: the package's SHA-256, the version it installs,
// where it is fetched from, its exact size, and until when the announcement holds (seconds
// since 1970, UTC), so that an old announcement cannot be replayed for ever.
struct SignedPackage {
    std::string sha256, version, url;
    std::int64_t size = 0;
    std::int64_t expires = 0;
};

// The text the key signs: "sha256=<lower-case hex>\nversion=…\nurl=…\nsize=…\nexpires=…\n".
std::string SignedPackageText(const SignedPackage& package);

// Whether `signature` (128 hex digits) is the Ed25519 signature of SignedPackageText(package)
// by the public key in the PEM file at `public_key_path`. False for a missing or unreadable
// key, a key of another kind, or any malformed signature. The expiry is the caller's to check.
bool PackageSignatureValid(const std::string& public_key_path, const SignedPackage& package, std::string_view signature);

}  // namespace updater
