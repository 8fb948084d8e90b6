#pragma once

#include <string>
#include <string_view>

namespace common {

// The language of the texts below, as Qt names it: Qt's own texts are shown in it too.
inline constexpr const char* kTextLanguage = "zh_CN";

// The text shown to users, by string number (UTF-8); an unknown number gives "".
const char* LoadString(int id);
// The same with its one place holder ("%s" or "%d") replaced by `value`.
std::string LoadString(int id, std::string_view value);

}  // namespace common
