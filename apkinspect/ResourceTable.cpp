#include "apkinspect/ResourceTable.h"

#include "apkinspect/ResourceChunks.h"
#include "apkinspect/ResourceConfig.h"

namespace apkinspect {
namespace {

constexpr std::size_t kTypeConfigAt = 20;
constexpr std::uint8_t kSparseType = 0x01, kOffset16Type = 0x02;
constexpr std::uint16_t kComplexEntry = 0x0001, kCompactEntry = 0x0008;
constexpr std::uint32_t kNoEntry32 = 0xffffffff;
constexpr std::uint16_t kNoEntry16 = 0xffff;

// The value of the entry at the start of `entry`; nothing for a map (a style, an array).
std::optional<TypedValue> EntryValue(std::string_view entry) {
    const std::uint32_t size = LittleEndianAt(entry, 0, 2), flags = LittleEndianAt(entry, 2, 2);
    if (flags & kCompactEntry) {
        if (entry.size() < 8) return std::nullopt;
        return TypedValue{static_cast<std::uint8_t>(flags >> 8), LittleEndianAt(entry, 4, 4)};
    }
    if (flags & kComplexEntry || size < 8 || entry.size() < size + 8u) return std::nullopt;
    return TypedValue{static_cast<std::uint8_t>(LittleEndianAt(entry, size + 3, 1)), LittleEndianAt(entry, size + 4, 4)};
}

// The values of one type chunk: each entry's index and where it starts among the entries.
std::vector<std::pair<std::uint32_t, std::uint32_t>> EntryOffsets(const Chunk& type) {
    const std::uint8_t flags = static_cast<std::uint8_t>(LittleEndianAt(type.header, 9, 1));
    const std::uint32_t count = LittleEndianAt(type.header, 12, 4);
    const std::string_view table = type.Body();
    const std::size_t width = flags & (kSparseType | kOffset16Type) ? 2 : 4;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> offsets;
    if (count > table.size() / (flags & kSparseType ? 4 : width)) return offsets;
    for (std::uint32_t i = 0; i < count; ++i) {
        if (flags & kSparseType) {
            offsets.emplace_back(LittleEndianAt(table, 4 * i, 2), LittleEndianAt(table, 4 * i + 2, 2) * 4u);
        } else if (flags & kOffset16Type) {
            const std::uint32_t offset = LittleEndianAt(table, 2 * i, 2);
            if (offset != kNoEntry16) offsets.emplace_back(i, offset * 4u);
        } else {
            const std::uint32_t offset = LittleEndianAt(table, 4 * i, 4);
            if (offset != kNoEntry32) offsets.emplace_back(i, offset);
        }
    }
    return offsets;
}

bool ReadPackage(const Chunk& package, const StringPool& strings, std::vector<ResourceValue>& values) {
    const std::uint32_t package_id = LittleEndianAt(package.header, 8, 4);
    const auto children = ChunksIn(package.Body());
    if (!children || package_id > 0xff) return false;
    for (const Chunk& type : *children) {
        if (type.type != kTableTypeChunk) continue;
        if (type.header.size() < kTypeConfigAt + 4) return false;
        const std::uint32_t type_id = LittleEndianAt(type.header, 8, 1), entries_start = LittleEndianAt(type.header, 16, 4);
        if (entries_start > type.bytes.size()) return false;
        const std::string config = ResourceConfigText(type.header.substr(kTypeConfigAt));
        const std::string_view entries = type.bytes.substr(entries_start);
        for (const auto& [index, offset] : EntryOffsets(type)) {
            if (offset >= entries.size() || index > 0xffff) return false;
            const auto value = EntryValue(entries.substr(offset));
            if (!value || value->type != kStringValue) continue;
            auto text = strings.At(value->data);
            if (!text) return false;
            values.push_back({ResourceIdText(package_id << 24 | type_id << 16 | index), config, std::move(*text)});
        }
    }
    return true;
}

}  // namespace

std::optional<std::vector<ResourceValue>> ReadResourceTable(std::string_view table) {
    const auto whole = ChunkAt(table);
    if (!whole || whole->type != kTableChunk) return std::nullopt;
    const auto children = ChunksIn(whole->Body());
    if (!children) return std::nullopt;
    std::optional<StringPool> strings;
    std::vector<ResourceValue> values;
    for (const Chunk& child : *children) {
        if (child.type == kStringPoolChunk && !strings) {
            strings = StringPool::Read(child);
            if (!strings) return std::nullopt;
        } else if (child.type == kTablePackageChunk && (!strings || !ReadPackage(child, *strings, values))) {
            return std::nullopt;
        }
    }
    return values;
}

}  // namespace apkinspect
