#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "apkinspect/ResourceValues.h"

namespace apkinspect {

// Every text value (a string, or a file path such as an icon's) of a compiled resource table
// (an APK's resources.arsc), in every configuration, as aapt lists them: ids and
// configurations in its notation. Dense, sparse and 16-bit-offset types and compact entries
// are read; a value of another kind (a reference, a number, a style) is left out. Nothing when
// the table is cut or its numbers point outside it.
std::optional<std::vector<ResourceValue>> ReadResourceTable(std::string_view table);

}  // namespace apkinspect
