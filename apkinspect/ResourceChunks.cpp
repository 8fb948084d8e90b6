/*
 * Reads the nested chunks of Android's binary resources. One header is checked against the bytes
 * at hand, siblings are reached by stepping over each chunk's whole size, and a string pool keeps
 * offsets from which single strings are decoded on demand. Chunks and pools are views into the
 * caller's buffer, which must outlive them, while decoded strings are copies.
 */
#include "apkinspect/ResourceChunks.h"

#include <cstdio>

#include "platform/TextCodec.h"

namespace apkinspect {
namespace {

constexpr std::size_t kChunkHeaderBytes = 8;
constexpr std::size_t kStringPoolHeaderBytes = 28;
constexpr std::uint32_t kUtf8Flag = 0x100;

}  // namespace

std::uint32_t LittleEndianAt(std::string_view bytes, std::size_t at, int size) {
    // Testing `at` first keeps the subtraction from wrapping. A number that lies only partly
    // inside gives 0 too, which a caller cannot tell from a stored 0.
    if (at > bytes.size() || bytes.size() - at < static_cast<std::size_t>(size)) return 0;
    std::uint32_t value = 0;
    // Going from the last byte down puts the first one lowest: 34 12 gives 0x1234.
    for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

std::optional<Chunk> ChunkAt(std::string_view bytes) {
    if (bytes.size() < kChunkHeaderBytes) return std::nullopt;
    const std::uint32_t header_size = LittleEndianAt(bytes, 2, 2), size = LittleEndianAt(bytes, 4, 4);
    // These checks make a chunk at least 8 bytes long, so ChunksIn moves forward at each step, and
    // keep the header inside the chunk, so Body() cannot start past its end.
    if (header_size < kChunkHeaderBytes || header_size > size || size > bytes.size()) return std::nullopt;
    return Chunk{static_cast<std::uint16_t>(LittleEndianAt(bytes, 0, 2)), bytes.substr(0, header_size), bytes.substr(0, size)};
}

std::optional<std::vector<Chunk>> ChunksIn(std::string_view bytes) {
    std::vector<Chunk> chunks;
    while (!bytes.empty()) {
        const auto chunk = ChunkAt(bytes);
        // Fewer than 8 bytes left over after the last chunk also fail the whole list.
        if (!chunk) return std::nullopt;
        chunks.push_back(*chunk);
        bytes.remove_prefix(chunk->bytes.size());
    }
    return chunks;
}

std::optional<StringPool> StringPool::Read(const Chunk& chunk) {
    if (chunk.type != kStringPoolChunk || chunk.header.size() < kStringPoolHeaderBytes) return std::nullopt;
    const std::uint32_t count = LittleEndianAt(chunk.header, 8, 4), strings_start = LittleEndianAt(chunk.header, 20, 4),
                        styles_start = LittleEndianAt(chunk.header, 24, 4);
    // Dividing the room by 4 avoids the overflow that count * 4 could have, and it bounds the
    // memory reserved below by the size of the chunk.
    if (count > (chunk.bytes.size() - chunk.header.size()) / 4 || strings_start > chunk.bytes.size()) return std::nullopt;
    StringPool pool;
    pool.utf8_ = (LittleEndianAt(chunk.header, 16, 4) & kUtf8Flag) != 0;
    // Style data may follow the strings and ends them; a styles_start that is 0 or out of range
    // means the strings run to the chunk's end.
    const std::size_t strings_end = styles_start > strings_start && styles_start <= chunk.bytes.size() ? styles_start : chunk.bytes.size();
    pool.strings_ = chunk.bytes.substr(strings_start, strings_end - strings_start);
    pool.offsets_.reserve(count);
    // The offsets are stored unchecked. At tests each one when it is used, so a bad offset costs
    // only its own string.
    for (std::uint32_t i = 0; i < count; ++i) pool.offsets_.push_back(LittleEndianAt(chunk.bytes, chunk.header.size() + 4 * i, 4));
    return pool;
}

std::optional<std::string> StringPool::At(std::uint32_t index) const {
    if (index >= offsets_.size() || offsets_[index] >= strings_.size()) return std::nullopt;
    std::string_view rest = strings_.substr(offsets_[index]);
    if (utf8_) {
        // Its length in UTF-16 units, then in bytes; each one byte, or two with the top bit set.
        const auto length = [&rest]() -> std::size_t {
            const std::size_t first = LittleEndianAt(rest, 0, 1);
            const bool two = (first & 0x80) != 0;
            // 0x81 0x2C gives 1 << 8 | 0x2C, which is 300.
            const std::size_t value = two ? (first & 0x7f) << 8 | LittleEndianAt(rest, 1, 1) : first;
            rest.remove_prefix(std::min(rest.size(), std::size_t{two ? 2u : 1u}));
            return value;
        };
        // The length in UTF-16 units is read only to step over it.
        length();
        const std::size_t bytes = length();
        if (bytes > rest.size()) return std::nullopt;
        return std::string(rest.substr(0, bytes));
    }
    std::size_t units = LittleEndianAt(rest, 0, 2);
    std::size_t at = 2;
    if (units & 0x8000) {
        // A top bit means a second unit follows: 0x8001 0x0002 gives 1 << 16 | 2, which is 65538.
        units = (units & 0x7fff) << 16 | LittleEndianAt(rest, 2, 2);
        at = 4;
    }
    // The first test guards the subtraction in the second when the length itself is cut.
    if (at > rest.size() || units > (rest.size() - at) / 2) return std::nullopt;
    std::u16string text(units, u'\0');
    for (std::size_t i = 0; i < units; ++i) text[i] = static_cast<char16_t>(LittleEndianAt(rest, at + 2 * i, 2));
    return platform::Utf16ToUtf8(text);
}

std::string ResourceIdText(std::uint32_t id) {
    // "0x", eight digits and the closing zero make 11.
    char text[11];
    std::snprintf(text, sizeof text, "0x%08x", id);
    return text;
}

}  // namespace apkinspect
