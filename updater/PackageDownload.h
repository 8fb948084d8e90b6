#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "download/DownloadFile.h"
#include "updater/UpdateSignature.h"

namespace updater {

enum class PackageOutcome {
    Verified,     // the package is at the path and its SHA-256 matched
    Stopped,      // `stop` held; the side file stays for the next time
    CannotWrite,  // the side file could not be written
    Mismatch,     // the SHA-256 did not match, or it was larger than signed or than an installer may be; nothing is left at the path
    Unreachable,  // the server kept failing; the side file stays for the next time
};

// An installer is a setup program: past this, the download ends without waiting for the hash.
inline constexpr std::int64_t kMaxInstallerBytes = std::int64_t{1} << 30;

// Downloads the installer package from `package.url` into `path` with the updater's headers,
// resuming its side file, and checks it against `package.sha256`. Nothing past the signed size
// is written. A resumed package that fails is fetched once more from the start: the side file
// may have held another package's bytes. `notify` gets DownloadFile's notices and DLN_FINISHED
// once the package is verified.
PackageOutcome DownloadVerifiedPackage(const SignedPackage& package, const std::string& path,
                                       const std::function<bool()>& stop, const std::function<void(int code, std::int64_t value)>& notify,
                                       const download::DownloadTimings& timings = {});

}  // namespace updater
