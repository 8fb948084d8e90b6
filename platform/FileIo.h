#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Whole file as bytes; nothing when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Replaces the file's contents so that a reader sees either the old or the new bytes,
// never a mix (temporary file in the same folder, flushed, then renamed over).
// An existing file keeps its permissions; a new one gets 0666 less the umask.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

bool IsDirectory(const std::string& path);
bool PathExists(const std::string& path);

}  // namespace platform
