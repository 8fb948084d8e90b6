#include "xml/Base64.h"

#include <array>

namespace xml {
namespace {

constexpr std::uint32_t kNotInAlphabet = 0x01000000;  // above any 24-bit group

constexpr std::int8_t SextetOf(char c) {
    if (c >= 'A' && c <= 'Z') return static_cast<std::int8_t>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<std::int8_t>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<std::int8_t>(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Four tables with each sextet already shifted to its place in a 24-bit group, so a group
// of four characters is four lookups OR-ed together; a character outside the alphabet
// (including "=") sets a bit above the group.
struct ShiftedTables {
    std::array<std::array<std::uint32_t, 256>, 4> table{};
    constexpr ShiftedTables() {
        for (int position = 0; position < 4; ++position)
            for (int c = 0; c < 256; ++c) {
                const std::int8_t sextet = SextetOf(static_cast<char>(c));
                table[position][c] = sextet < 0 ? kNotInAlphabet : static_cast<std::uint32_t>(sextet) << (18 - 6 * position);
            }
    }
};
constexpr ShiftedTables kTables;

inline std::uint32_t Group(const unsigned char* p) {
    return kTables.table[0][p[0]] | kTables.table[1][p[1]] | kTables.table[2][p[2]] | kTables.table[3][p[3]];
}

inline void Store(std::uint8_t* out, std::uint32_t group) {
    out[0] = static_cast<std::uint8_t>(group >> 16);
    out[1] = static_cast<std::uint8_t>(group >> 8);
    out[2] = static_cast<std::uint8_t>(group);
}

}  // namespace

std::size_t DecodeBase64(std::string_view text, std::span<std::uint8_t> out) {
    const auto* in = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    std::size_t pos = 0;
    std::size_t written = 0;
    std::uint32_t group = 0;
    int sextets = 0;
    bool ended_by_padding = false;
    while (pos < size) {
        // Whole groups of four alphabet characters: the common case of an unbroken line.
        if (sextets == 0) {
            while (pos + 8 <= size && written + 6 <= out.size()) {
                const std::uint32_t first = Group(in + pos);
                const std::uint32_t second = Group(in + pos + 4);
                if ((first | second) & kNotInAlphabet) break;
                Store(out.data() + written, first);
                Store(out.data() + written + 3, second);
                written += 6;
                pos += 8;
            }
            if (pos + 4 <= size && written + 3 <= out.size()) {
                const std::uint32_t one = Group(in + pos);
                if (!(one & kNotInAlphabet)) {
                    Store(out.data() + written, one);
                    written += 3;
                    pos += 4;
                    continue;
                }
            }
            if (pos >= size) break;
        }
        // One character at a time: skipped characters, "=", the last group, a full buffer.
        const char c = static_cast<char>(in[pos++]);
        if (c == '=') {
            ended_by_padding = true;
            break;
        }
        const std::int8_t sextet = SextetOf(c);
        if (sextet < 0) continue;
        group = (group << 6) | static_cast<std::uint32_t>(sextet);
        if (++sextets < 4) continue;
        if (written + 3 > out.size()) return written;
        Store(out.data() + written, group);
        written += 3;
        group = 0;
        sextets = 0;
    }
    // A partial last group: two characters give one byte, three give two.
    if (sextets >= 2) {
        const std::uint32_t aligned = group << (6 * (4 - sextets));
        const std::size_t bytes = static_cast<std::size_t>(sextets - 1);
        for (std::size_t i = 0; i < bytes && written < out.size(); ++i)
            out[written++] = static_cast<std::uint8_t>(aligned >> (16 - 8 * i));
    }
    if (!ended_by_padding && written < out.size()) out[written] = 0;
    return written;
}

}  // namespace xml
