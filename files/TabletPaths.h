#pragma once

#include <string>

namespace files {

// "folder/name" (one '/' between them, also when the folder is "/").
std::string JoinedPath(const std::string& folder, const std::string& name);
// The folder a path is in ("/sdcard/DCIM" of "/sdcard/DCIM/Camera"; "/" of "/sdcard" and of
// "/"); a trailing '/' counts for nothing.
std::string ParentFolder(const std::string& path);
// The last part of a path ("Camera" of "/sdcard/DCIM/Camera/"; "/" of "/").
std::string LastPart(const std::string& path);

}  // namespace files
