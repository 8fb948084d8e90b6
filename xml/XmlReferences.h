#pragma once

#include <optional>
#include <string>

#include "xml/XmlText.h"

namespace xml {

// A named character reference: the exact name first, then the name without regard to case.
std::optional<char32_t> NamedReference(Text name);
std::size_t NamedReferenceCount();

// One level of reference decoding: "&name;", "&#ddd;" and "&#xhh;" (at most 9 ASCII characters
// between "&" and ";"). An "&" that starts no complete, known, non-zero reference stays as it is.
std::u16string DecodeReferences(Text value);

}  // namespace xml
