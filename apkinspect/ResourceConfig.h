#pragma once

#include <string>
#include <string_view>

namespace apkinspect {

// The configuration a resource table's value holds for (ResTable_config, as many bytes as
// its own size field says), written the way aapt names it: "zh-rCN", "b+sr+Latn",
// "sw600dp-land", "xxhdpi-v4", "anydpi-v26", and "(default)" when nothing is set. Fields the
// bytes do not reach count as unset.
std::string ResourceConfigText(std::string_view config);

}  // namespace apkinspect
