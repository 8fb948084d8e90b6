#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace xml {

// Decodes Base64 text (RFC 4648 alphabet with "+" and "/") into `out`: characters outside the
// alphabet (line breaks, blanks, anything non-ASCII) are skipped, "=" ends the text, every four
// alphabet characters give three bytes. Returns the number of whole bytes decoded; when the
// text ends without "=", a zero byte is also written after them if there is room. Decoding
// stops when `out` is full. A buffer of three quarters of the text length plus one always
// suffices.
std::size_t DecodeBase64(std::string_view text, std::span<std::uint8_t> out);

}  // namespace xml
