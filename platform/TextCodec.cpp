/*
 * Converts text between UTF-8 and UTF-16, with small helpers for trimming, taking lines, ASCII
 * case and JSON escaping. The functions that decode UTF-8 all step through NextCodePoint, so
 * conversion, repair, length and prefix agree on where a character ends and on what a bad byte
 * becomes. Runs of ASCII take a faster way through WidenAscii and NarrowAscii, which stop at the
 * first other character and leave it to the code that handles one code point at a time. Nothing is
 * kept between calls.
 */
#include "platform/TextCodec.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace platform {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Decodes one code point at text[pos]; advances pos past it (one byte for a bad sequence).
char32_t NextCodePoint(std::string_view text, std::size_t& pos) {
    // Plain char may be signed; without the cast, bytes from 0x80 up could compare as negative.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(pos);
    if (lead < 0x80) {
        ++pos;
        return lead;
    }
    std::size_t length = 0;
    char32_t value = 0;
    // The smallest value that needs this many bytes; anything below it was encoded longer than
    // allowed.
    char32_t minimum = 0;
    // 0x80 to 0xBF are continuation bytes, 0xC0 and 0xC1 could only begin overlong forms of ASCII,
    // and leads above 0xF4 would pass U+10FFFF. All of these fall to the last branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        ++pos;
        return kReplacement;
    }
    // A sequence cut off by the end of the text gives up its lead byte only; the bytes after it
    // are then judged one by one.
    if (pos + length > text.size()) {
        ++pos;
        return kReplacement;
    }
    for (std::size_t i = 1; i < length; ++i) {
        const unsigned char next = byte(pos + i);
        // Only the lead is skipped, so the byte that broke the sequence is decoded afresh: E2 41
        // gives U+FFFD and then 'A', and the letter is not swallowed.
        if ((next & 0xC0) != 0x80) {
            ++pos;
            return kReplacement;
        }
        // Each continuation byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC, the euro sign.
        value = (value << 6) | (next & 0x3F);
    }
    // Well-formed bytes may still name no valid character: E0 80 80 is an overlong zero and ED A0
    // 80 is the surrogate D800. Each of their three bytes ends up as its own U+FFFD.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) {
        ++pos;
        return kReplacement;
    }
    pos += length;
    return value;
}

// Writes the UTF-8 form of cp at out (room for four bytes); returns the bytes written.
std::size_t EncodeUtf8(char* out, char32_t cp) {
    if (cp < 0x80) {
        out[0] = static_cast<char>(cp);
        return 1;
    }
    if (cp < 0x800) {
        // The lead byte carries the top bits and each further byte six more: U+00E9 becomes C3 A9.
        out[0] = static_cast<char>(0xC0 | (cp >> 6));
        out[1] = static_cast<char>(0x80 | (cp & 0x3F));
        return 2;
    }
    if (cp < 0x10000) {
        out[0] = static_cast<char>(0xE0 | (cp >> 12));
        out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out[2] = static_cast<char>(0x80 | (cp & 0x3F));
        return 3;
    }
    out[0] = static_cast<char>(0xF0 | (cp >> 18));
    out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[3] = static_cast<char>(0x80 | (cp & 0x3F));
    return 4;
}

void AppendUtf8(std::string& out, char32_t cp) {
    char bytes[4];
    out.append(bytes, EncodeUtf8(bytes, cp));
}

bool IsHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The code point of the unit(s) at utf16[i] (a lone surrogate gives the replacement) and how
// many units it took.
std::pair<char32_t, std::size_t> CodePointAt(std::u16string_view utf16, std::size_t i) {
    const char16_t unit = utf16[i];
    // Each half carries ten bits, counted from 0x10000: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = 0x1F600. The size check comes before the look at the next unit, so a high surrogate
    // at the very end counts as lone.
    if (IsHighSurrogate(unit) && i + 1 < utf16.size() && IsLowSurrogate(utf16[i + 1]))
        return {0x10000 + ((char32_t(unit) - 0xD800) << 10) + (utf16[i + 1] - 0xDC00), 2};
    if (unit >= 0xD800 && unit <= 0xDFFF) return {kReplacement, 1};
    return {unit, 1};
}

std::size_t UnitsOf(char32_t cp) { return cp >= 0x10000 ? 2 : 1; }

// Copies the leading run of ASCII bytes as UTF-16 units; returns its length.
std::size_t WidenAscii(const char* in, std::size_t size, char16_t* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; i + 32 <= size; i += 32) {
        const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i + 16));
        // movemask gathers the top bit of each byte, which ASCII never has set. On a break the
        // loops below still copy the ASCII bytes at the start of this block.
        if (_mm_movemask_epi8(_mm_or_si128(first, second)) != 0) break;
        // Interleaving with zero bytes widens each byte to a little-endian unit: 41 becomes 0041.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(first, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(first, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16), _mm_unpacklo_epi8(second, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 24), _mm_unpackhi_epi8(second, zero));
    }
    for (; i + 16 <= size; i += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        if (_mm_movemask_epi8(bytes) != 0) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_unpacklo_epi8(bytes, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 8), _mm_unpackhi_epi8(bytes, zero));
    }
#endif
    // Finishes the tail and finds the exact byte where the run ends, so the returned length never
    // stops short of it.
    for (; i < size && static_cast<unsigned char>(in[i]) < 0x80; ++i) out[i] = static_cast<char16_t>(in[i]);
    return i;
}

// Copies the leading run of ASCII units as bytes to out; returns its length.
std::size_t NarrowAscii(const char16_t* in, std::size_t size, char* out) {
    std::size_t i = 0;
#if defined(__SSE2__)
    // The bits that are clear in every ASCII unit. all_ascii compares the masked lanes with zero,
    // and 0xFFFF means that all eight were clear.
    const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF80));
    const auto load = [&](std::size_t at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at)); };
    const auto all_ascii = [&](__m128i units) { return _mm_movemask_epi8(_mm_cmpeq_epi16(_mm_and_si128(units, high), _mm_setzero_si128())) == 0xFFFF; };
    for (; i + 32 <= size; i += 32) {
        const __m128i a = load(i), b = load(i + 8), c = load(i + 16), d = load(i + 24);
        if (!all_ascii(_mm_or_si128(_mm_or_si128(a, b), _mm_or_si128(c, d)))) break;
        // The pack clamps values above 255, which cannot occur here since the check has shown
        // every unit to be below 0x80.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i + 16), _mm_packus_epi16(c, d));
    }
    for (; i + 16 <= size; i += 16) {
        const __m128i a = load(i), b = load(i + 8);
        if (!all_ascii(_mm_or_si128(a, b))) break;
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
#endif
    for (; i < size && in[i] < 0x80; ++i) out[i] = static_cast<char>(in[i]);
    return i;
}

// Converted text goes through a small buffer that stays in the cache and reaches the string
// in whole pieces, so a string of unknown length is written once and never zero-filled first
// (megabytes of reply text are converted at a time).
class PieceWriter {
public:
    explicit PieceWriter(std::string& out) : out_(out) {}
    ~PieceWriter() { Flush(); }
    PieceWriter(const PieceWriter&) = delete;
    PieceWriter& operator=(const PieceWriter&) = delete;

    // The write position with room for at least `least` units; `room` tells how many.
    char* Room(std::size_t least, std::size_t& room) {
        // `least` must not exceed kSize, as even an empty buffer has no more to give. The returned
        // pointer holds until the next Room call, and Wrote must then report no more than `room`.
        if (kSize - used_ < least) Flush();
        room = kSize - used_;
        return buffer_ + used_;
    }
    void Wrote(std::size_t units) { used_ += units; }

private:
    static constexpr std::size_t kSize = 4096;
    void Flush() {
        out_.append(buffer_, used_);
        used_ = 0;
    }

    std::string& out_;
    char buffer_[kSize];
    std::size_t used_ = 0;
};

}  // namespace

std::size_t Utf8ToUtf16(std::string_view utf8, char16_t* out) {
    std::size_t written = 0;
    for (std::size_t pos = 0; pos < utf8.size();) {
        // The output cannot run over: no UTF-8 byte yields more than one unit. Four bytes make two
        // units at most, and a bad byte makes one.
        const std::size_t ascii = WidenAscii(utf8.data() + pos, utf8.size() - pos, out + written);
        written += ascii;
        pos += ascii;
        if (pos >= utf8.size()) break;
        const char32_t cp = NextCodePoint(utf8, pos);
        if (cp >= 0x10000) {
            // The reverse of CodePointAt: 0x1F600 leaves 0xF600, whose upper ten bits give D83D
            // and lower ten DE00.
            const char32_t v = cp - 0x10000;
            out[written++] = static_cast<char16_t>(0xD800 + (v >> 10));
            out[written++] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
        } else {
            out[written++] = static_cast<char16_t>(cp);
        }
    }
    return written;
}

std::u16string Utf8ToUtf16(std::string_view utf8) {
    constexpr std::size_t kOnStack = 256;  // names and values: no block of their own
    if (utf8.size() <= kOnStack) {
        char16_t units[kOnStack];
        return std::u16string(units, Utf8ToUtf16(utf8, units));
    }
    // Left unset rather than zero-filled; only the units actually written are copied into the
    // string.
    const auto units = std::make_unique_for_overwrite<char16_t[]>(utf8.size());
    return std::u16string(units.get(), Utf8ToUtf16(utf8, units.get()));
}

std::string Utf16ToUtf8(std::u16string_view utf16) {
    std::string out;
    out.reserve(utf16.size());  // exact for ASCII, the common case
    {
        // Lives in a scope of its own because its destructor appends the last piece, which has to
        // happen before `out` is returned.
        PieceWriter writer(out);
        for (std::size_t i = 0; i < utf16.size();) {
            std::size_t room = 0;
            char* run = writer.Room(4, room);
            const std::size_t ascii = NarrowAscii(utf16.data() + i, std::min(utf16.size() - i, room), run);
            writer.Wrote(ascii);
            i += ascii;
            if (i >= utf16.size()) break;
            // The run may have used up the buffer, so room for the longest form, four bytes, is
            // asked for again. If it was the buffer that stopped the run, the unit here may still
            // be ASCII, and it is simply written as one byte.
            char* at = writer.Room(4, room);
            const auto [cp, units] = CodePointAt(utf16, i);
            writer.Wrote(EncodeUtf8(at, cp));
            i += units;
        }
    }
    return out;
}

std::string DecodeUtf8Lenient(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t pos = 0; pos < bytes.size();) {
        const std::size_t start = pos;
        const char32_t cp = NextCodePoint(bytes, pos);
        // A U+FFFD that really stands in the input takes three bytes, so a step of one byte marks
        // a bad sequence. Everything else is copied unchanged.
        if (cp == kReplacement && pos - start == 1)
            AppendUtf8(out, kReplacement);
        else
            out.append(bytes.substr(start, pos - start));
    }
    return out;
}

std::string_view TrimWhiteSpace(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) return {};
    // The backward search must succeed, since a character to keep was found above.
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

std::string_view TakeLine(std::string_view& text) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    // "a\r\nb" gives "a" and leaves "b". After a final LF nothing is left, so a caller looping
    // until the text is empty sees no extra blank line.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    return line;
}

std::size_t Utf16Length(std::string_view utf8) {
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < utf8.size();) units += UnitsOf(NextCodePoint(utf8, pos));
    return units;
}

std::string_view Utf16Prefix(std::string_view utf8, std::size_t max_units) {
    std::size_t units = 0;
    std::size_t pos = 0;
    while (pos < utf8.size()) {
        // Decoding moves a copy, so `pos` still stands before a character that proves too long:
        // with room for 2 units, 'a' followed by U+1F600 would need 3, and only "a" is returned.
        std::size_t next = pos;
        units += UnitsOf(NextCodePoint(utf8, next));
        if (units > max_units) break;
        pos = next;
    }
    return utf8.substr(0, pos);
}

char AsciiToLower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string AsciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = AsciiToLower(c);
    return out;
}

std::string AsciiUpper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    // Also what makes indexing `b` by the length of `a` valid.
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiToLower(a[i]) != AsciiToLower(b[i])) return false;
    return true;
}

std::string JsonEscape(std::string_view text) {
    std::string out;
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

}  // namespace platform
