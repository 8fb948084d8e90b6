#pragma once

#include <cstddef>
#include <string_view>

namespace xml {

// The document text: UTF-16 units; offsets and lengths count units.
using Text = std::u16string_view;
inline constexpr std::size_t kNotFound = static_cast<std::size_t>(-1);

inline bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; }

// Characters that end a tag name (besides blanks).
inline bool EndsName(char16_t c) {
    switch (c) {
        case u' ': case u'\t': case u'\n': case u'\r': case u'"': case u'!': case u'\'': case u'/':
        case u';': case u'<': case u'=': case u'>': case u'?': case u'\\':
            return true;
        default:
            return false;
    }
}

inline char16_t AsciiLower(char16_t c) { return (c >= u'A' && c <= u'Z') ? static_cast<char16_t>(c + 32) : c; }

// Offset of the first `c` at or after `from`, or kNotFound; vectorised where the machine allows.
std::size_t FindUnit(Text text, char16_t c, std::size_t from);

// Offset of `what` at or after `from`, or kNotFound.
std::size_t FindText(Text text, std::u16string_view what, std::size_t from);

// The tag name that starts at `from` (after "<" or "</").
inline Text NameAt(Text text, std::size_t from) {
    std::size_t end = from;
    while (end < text.size() && !EndsName(text[end])) ++end;
    return text.substr(from, end - from);
}

bool EqualsIgnoreAsciiCase(Text a, std::u16string_view b);

}  // namespace xml
