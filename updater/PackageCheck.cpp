#include "updater/PackageCheck.h"

#include <openssl/evp.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cerrno>
#include <memory>

#include "platform/ChildProcess.h"
#include "platform/FileIo.h"
#include "platform/UniqueFd.h"

namespace updater {

namespace {

// The SHA-256 of what the descriptor holds from its start.
std::optional<std::string> DescriptorSha256(int fd) {
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1) return std::nullopt;
    std::array<char, 1 << 16> buffer{};
    for (std::uint64_t offset = 0;;) {
        const std::int64_t got = platform::ReadAt(fd, buffer.data(), buffer.size(), offset);
        if (got < 0) return std::nullopt;
        if (got == 0) break;
        if (EVP_DigestUpdate(context.get(), buffer.data(), static_cast<std::size_t>(got)) != 1) return std::nullopt;
        offset += static_cast<std::uint64_t>(got);
    }
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1) return std::nullopt;
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", digest[i]);
        hex += pair;
    }
    return hex;
}

bool SameDigest(const std::optional<std::string>& actual, const std::string& expected) {
    // An empty or malformed expected digest matches no file.
    if (!actual || !IsSha256Text(expected)) return false;
    std::string wanted = expected;
    // Lowering the expected text is enough, as DescriptorSha256 writes lower case.
    std::transform(wanted.begin(), wanted.end(), wanted.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return *actual == wanted;
}

}  // namespace

std::optional<std::string> FileSha256(const std::string& path) {
    const platform::UniqueFd file = platform::OpenForReading(path);
    if (!file.Valid()) return std::nullopt;
    return DescriptorSha256(file.Get());
}

bool IsSha256Text(const std::string& digest) {
    return digest.size() == 64 && std::all_of(digest.begin(), digest.end(), [](unsigned char c) { return std::isxdigit(c) != 0; });
}

bool PackageMatches(const std::string& path, const std::string& expected) { return SameDigest(FileSha256(path), expected); }

std::optional<CheckedInstaller> CheckInstaller(const std::string& path, const std::string& sha256) {
    // A FIFO planted at the path must not hang the open, nor another user's file be run.
    platform::UniqueFd file = platform::OpenOwnRegularFile(path, platform::OwnFileMode::kRead);
    if (!file.Valid()) return std::nullopt;
    if (!SameDigest(DescriptorSha256(file.Get()), sha256)) {
        errno = EBADMSG;
        return std::nullopt;
    }
    return CheckedInstaller{path, std::move(file)};
}

bool StartInstaller(const CheckedInstaller& installer, const std::string& directory) {
    if (!platform::MakeOwnerOnlyExecutable(installer.file.Get())) return false;
    platform::SpawnRequest request;
    request.argv = {installer.path};
    request.working_directory = directory;
    request.own_session = true;
    request.program_fd = installer.file.Get();
    int error = 0;
    if (platform::ChildProcess::Spawn(request, &error)) return true;
    errno = error;
    return false;
}

}  // namespace updater
