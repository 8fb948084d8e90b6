#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Settings files in the Windows profile format ("[section]", "key=value" lines), read and
// written with the semantics of the Win32 profile calls: section and key names compare
// without regard to ASCII case, names and values are trimmed, a value wrapped in one pair
// of matching quotes loses them, missing files and keys give the default, and a result is
// cut to what a buffer of buffer_chars UTF-16 units holds (one unit for the terminator).

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view default_value,
                                    std::size_t buffer_chars, const std::string& path);

// The value read as a decimal number (leading blanks, an optional sign, digits up to the
// first other character; 0 when there are none); the default when the key is missing or empty.
int GetPrivateProfileInt(std::string_view section, std::string_view key, int default_value, const std::string& path);

// Sets section/key to value; without a value the key is removed, without a key the whole
// section. Everything else in the file stays byte for byte; new lines end in CR LF. The file
// is replaced atomically. Names or values that would break the line structure (line breaks,
// NUL, '=' in a key, ']' in a section) are refused: returns false and writes nothing.
bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value, const std::string& path);

}  // namespace platform
