#pragma once

#include <string>

namespace shell {

inline constexpr std::size_t kDownloadFolderChars = 512;

// The folder store packages are downloaded to, made when missing, with a trailing '/':
// RiderIruv.ini's "download" / "path" when that exists, else the user's documents folder (or
// DataDir without one) + "download/apk", which is then written back to the ini.
std::string ReadDownloadFolder();

}  // namespace shell
