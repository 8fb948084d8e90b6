#pragma once

#include <string>
#include <string_view>

namespace common {

inline constexpr const char* kProgramDirEntry = "DizevuDuru";

// Start-up step: records the program folder as the user environment entry "DizevuDuru"
// and makes the user's PATH end with a reference to it (best effort; nothing fails). A
// folder holding ':' is refused with a diagnostic and nothing is written.
void SetEnvironmentPath(const std::string& dir);
// The same on a given environment file.
void SetEnvironmentPathIn(const std::string& environment_file, const std::string& dir);

// The PATH edit itself: every occurrence of dir and of the entry reference removed, each
// "::" made ":" (once, left to right), trimmed, then ":${DizevuDuru}" appended.
std::string EditUserPath(std::string_view path, std::string_view dir);

}  // namespace common
