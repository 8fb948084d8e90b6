#pragma once

#include <string_view>

namespace common {

// A name from outside (a tablet's listing, a server) that may become one file name in a
// folder of ours: not empty, not "." or "..", no "/", NUL or other control character.
// Blanks, quotes and any UTF-8 are fine.
bool IsSinglePathComponent(std::string_view name);

}  // namespace common
