#pragma once

#include <string>

namespace common {

// Creates every missing folder along the path, then the path itself; true when the folder
// exists at the end. Failure is reported to the diagnostics sink.
bool MakeDirectoryTree(const std::string& path);

}  // namespace common
