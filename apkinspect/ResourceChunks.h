#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace apkinspect {

// The chunks Android's compiled resources are made of (the resource table, a compiled XML
// file): a little-endian header of type, header size and whole size, then the chunk's own
// fields and its children. Every read is bounded by the bytes at hand, so a cut or lying file
// gives nothing rather than a read past its end.

// A little-endian number of `size` bytes at `at`; 0 past the end.
std::uint32_t LittleEndianAt(std::string_view bytes, std::size_t at, int size);

enum ChunkType : std::uint16_t {
    kStringPoolChunk = 0x0001,
    kTableChunk = 0x0002,
    kXmlChunk = 0x0003,
    kXmlStartElementChunk = 0x0102,
    kXmlResourceMapChunk = 0x0180,
    kTablePackageChunk = 0x0200,
    kTableTypeChunk = 0x0201,
};

struct Chunk {
    std::uint16_t type = 0;
    std::string_view header;  // the whole header, its first 8 bytes included
    std::string_view bytes;   // the whole chunk
    std::string_view Body() const { return bytes.substr(header.size()); }
};

// The chunk at the start of `bytes`; nothing when its sizes do not fit there.
std::optional<Chunk> ChunkAt(std::string_view bytes);

// The chunks one after another in `bytes` (a parent's body); nothing when one does not fit.
std::optional<std::vector<Chunk>> ChunksIn(std::string_view bytes);

// A string pool: UTF-8 or UTF-16 strings by index, read as UTF-8.
class StringPool {
public:
    static std::optional<StringPool> Read(const Chunk& chunk);
    std::size_t Size() const { return offsets_.size(); }
    // The string at `index`; nothing for an index past the pool or a string that does not fit.
    std::optional<std::string> At(std::uint32_t index) const;

private:
    std::string_view strings_;
    std::vector<std::uint32_t> offsets_;
    bool utf8_ = false;
};

// A typed value (Res_value): the types the suite reads.
enum ValueType : std::uint8_t { kReferenceValue = 0x01, kStringValue = 0x03 };
struct TypedValue {
    std::uint8_t type = 0;
    std::uint32_t data = 0;
};

// "0x7f020000", as aapt writes a resource id.
std::string ResourceIdText(std::uint32_t id);

}  // namespace apkinspect
