#pragma once

#include <cstddef>
#include <string>

namespace testsupport {

// A companion "LGetAPKInfo" reply: <appsList> with `apps` <app> elements, each with an
// <icon> of `icon_chars` Base64 characters in lines of 76. The same arguments give the same text.
std::string MakeAppListReply(int apps, std::size_t icon_chars);

}  // namespace testsupport
