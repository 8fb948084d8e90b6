/*
 * Fetches a signed installer to a path and turns transfer and SHA-256 check into one
 * PackageOutcome. The hash is looked at only after a complete transfer, and a file that fails it
 * is removed. Only a download that began with bytes in the side file gets a second try.
 */
#include "updater/PackageDownload.h"

#include <algorithm>
#include <filesystem>

#include "download/DownloadTask.h"
#include "updater/PackageCheck.h"

namespace updater {

PackageOutcome DownloadVerifiedPackage(const SignedPackage& package, const std::string& path,
                                       const std::function<bool()>& stop, const std::function<void(int code, std::int64_t value)>& notify,
                                       const download::DownloadTimings& timings) {
    const std::string& url = package.url;
    std::error_code error;
    // On an error file_size gives its largest value, so `> 0` alone would take a missing side file
    // for a resumed one.
    const bool resumed = std::filesystem::file_size(download::SideFilePath(url, path), error) > 0 && !error;
    download::DownloadTimings bounded = timings;
    bounded.maxBytes = std::min({timings.maxBytes, kMaxInstallerBytes, package.size});
    for (int attempt = 0; attempt < (resumed ? 2 : 1); ++attempt) {
        switch (download::DownloadFile(url, path, stop, notify, bounded, download::kUpdateDownloadHeaders)) {
            case download::DownloadOutcome::WriteFailed: return PackageOutcome::CannotWrite;
            case download::DownloadOutcome::Incomplete: return PackageOutcome::Stopped;
            case download::DownloadOutcome::Failed: return PackageOutcome::Unreachable;
            case download::DownloadOutcome::TooLarge: return PackageOutcome::Mismatch;  // not the package that was signed; nothing stays
            // Leaves only the switch; the hash check follows.
            case download::DownloadOutcome::Complete: break;
        }
        if (PackageMatches(path, package.sha256)) {
            if (notify) notify(download::DLN_FINISHED, 0);
            return PackageOutcome::Verified;
        }
        // Removed before the next try or the Mismatch below, so unverified bytes do not stay at
        // the path.
        std::filesystem::remove(path, error);
    }
    return PackageOutcome::Mismatch;
}

}  // namespace updater
