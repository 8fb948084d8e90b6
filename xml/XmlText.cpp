/*
 * Searches and compares UTF-16 text without allocating. The substring search hops between
 * candidates that the single-unit search finds, so its speed rests on that scan. Both report
 * offsets from the start of the text, not from `from`.
 */
#include "xml/XmlText.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace xml {

std::size_t FindUnit(Text text, char16_t c, std::size_t from) {
    const char16_t* data = text.data();
    std::size_t i = from;
#if defined(__SSE2__)
    const __m128i wanted = _mm_set1_epi16(static_cast<short>(c));
    // Long runs without the unit (an icon's Base64 text) are passed 32 units a step.
    for (; i + 32 <= text.size(); i += 32) {
        const auto hits = [&](std::size_t at) {
            return _mm_cmpeq_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(data + at)), wanted);
        };
        const __m128i any = _mm_or_si128(_mm_or_si128(hits(i), hits(i + 8)), _mm_or_si128(hits(i + 16), hits(i + 24)));
        // The hit is only known to be somewhere in these 32 units; `i` stays put so the next loop
        // finds the first.
        if (_mm_movemask_epi8(any) != 0) break;
    }
    for (; i + 8 <= text.size(); i += 8) {
        const __m128i units = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        const int mask = _mm_movemask_epi8(_mm_cmpeq_epi16(units, wanted));
        // Each unit sets two mask bits: a first hit at unit 3 gives 6 trailing zeros, halved to 3.
        if (mask != 0) return i + static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
    }
#endif
    for (; i < text.size(); ++i)
        if (data[i] == c) return i;
    return kNotFound;
}

std::size_t FindText(Text text, std::u16string_view what, std::size_t from) {
    if (what.empty()) return from <= text.size() ? from : kNotFound;
    // Resuming at `at + 1` keeps overlapping candidates: "aab" in "aaab" fails at 0, matches at 1.
    for (std::size_t at = FindUnit(text, what[0], from); at != kNotFound; at = FindUnit(text, what[0], at + 1))
        if (text.substr(at, what.size()) == what) return at;
    return kNotFound;
}

bool EqualsIgnoreAsciiCase(Text a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (AsciiLower(a[i]) != AsciiLower(b[i])) return false;
    return true;
}

}  // namespace xml
