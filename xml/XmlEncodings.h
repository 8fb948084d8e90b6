#pragma once

#include <string>
#include <string_view>

namespace xml {

inline constexpr int kAnsiCodePage = 0;  // the system's 8-bit code page: UTF-8 here
inline constexpr int kUtf8CodePage = 65001;

// The code page of an encoding name: compared after lower-casing A-Z, names of 100 or more
// characters and unknown names give the ANSI code page.
int CodePageOfName(std::string_view name);
// The iconv converter for a code page, or null where none exists (then read as UTF-8).
const char* ConverterOfCodePage(int code_page);
std::size_t EncodingNameCount();

// Names starting with "UTF-32" exactly (upper case) are decoded by the reader itself.
bool IsUtf32Name(std::string_view name);

// True when ConvertToUtf16 reads text of this encoding as UTF-8.
bool ConvertsAsUtf8(std::string_view encoding);
// Bytes in the named encoding as UTF-16; what cannot be converted becomes U+FFFD.
std::u16string ConvertToUtf16(std::string_view bytes, std::string_view encoding);

// The reader's own UTF-8 test: lead bytes announce 1-3 following bytes of 0x80 or above;
// stops at the first zero byte. Plain ASCII passes.
bool PassesUtf8Test(std::string_view bytes);

}  // namespace xml
