#pragma once

#include <string>

namespace common {

// RiderIruv.ini's "download" / "path" is read with room for 511 characters.
inline constexpr std::size_t kDownloadFolderChars = 512;

// The download folder as set: RiderIruv.ini's "download" / "path" when it names an existing
// folder, else the default, the user's documents folder (or DataDir without one) +
// "download/apk", which is then written back. `replaced` tells whether that changed the
// setting. As stored, without a '/' added.
std::string DownloadFolderSetting(bool* replaced = nullptr);

// Why a folder the user chose was not stored.
enum class FolderRefusal { None, LineBreak, TooLong, NotWritten };
// Stores a folder the user chose: not when it holds a line break, is longer than it is read
// back with, or the settings file cannot be written.
FolderRefusal StoreDownloadFolder(const std::string& folder);

// The folder store packages are downloaded to (the setting above), made when missing, with a
// trailing '/'.
std::string ReadDownloadFolder();

}  // namespace common
