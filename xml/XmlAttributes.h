#pragma once

#include <optional>

#include "xml/XmlText.h"

namespace xml {

// The raw value of the first attribute called `name` in a tag whose attributes start at
// `from` (just after the tag name): quoted values (an unclosed quote runs to the end of the
// text), "=" and words; a "/", ">" or "?" ends the tag. An attribute without "=" has an
// empty value. Nothing when there is no such attribute.
std::optional<Text> FindAttribute(Text text, std::size_t from, std::u16string_view name, bool ignore_case = false);

}  // namespace xml
