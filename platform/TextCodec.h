#pragma once

#include <string>
#include <string_view>

namespace platform {

// Text inside the suite is UTF-8. These convert at the few places where UTF-16 units are
// counted, and repair bytes from outside (child output, files) into valid UTF-8.
// Malformed input never fails: each bad sequence becomes U+FFFD.
std::u16string Utf8ToUtf16(std::string_view utf8);
// The same written to `out`, which has room for utf8.size() units; returns the units written.
std::size_t Utf8ToUtf16(std::string_view utf8, char16_t* out);
std::string Utf16ToUtf8(std::u16string_view utf16);
std::string DecodeUtf8Lenient(std::string_view bytes);

// Number of UTF-16 units a UTF-8 text takes.
std::size_t Utf16Length(std::string_view utf8);
// The longest prefix of a UTF-8 text that fits in max_units UTF-16 units without
// splitting a character.
std::string_view Utf16Prefix(std::string_view utf8, std::size_t max_units);

char AsciiToLower(char c);
// Takes the first line off the text: returned without its LF and a CR before it; the text
// goes on after the LF (empty once the last line is taken).
std::string_view TakeLine(std::string_view& text);
// The text without blanks, tabs, CRs and LFs at either end.
std::string_view TrimWhiteSpace(std::string_view text);

std::string AsciiLower(std::string_view text);
std::string AsciiUpper(std::string_view text);
bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

// A text made safe to stand between the quotes of a JSON string: '"' and '\' escaped, control
// characters as \u00XX, everything else as it is.
std::string JsonEscape(std::string_view text);

}  // namespace platform
