/*
 * Finds the label and icon of the application element in a compiled manifest. The children of the
 * XML chunk are taken in file order: the string pool, the map from name index to resource id, then
 * the start elements up to the first one named "application". Elements ahead of the pool are
 * skipped, and without a map before the element its attributes match no id and both looks stay
 * empty.
 */
#include "apkinspect/BinaryManifest.h"

#include <vector>

#include "apkinspect/ResourceChunks.h"

namespace apkinspect {
namespace {

constexpr std::uint32_t kLabelAttribute = 0x01010001, kIconAttribute = 0x01010002;
constexpr std::size_t kAttributeExtensionBytes = 20, kAttributeBytes = 20;

// The last 8 bytes of a 20-byte attribute are its typed value, with the type at 15 and the data at
// 16. Other types give an empty value, just like a missing attribute.
XmlAttributeValue ValueOf(std::string_view attribute, const StringPool& strings) {
    const std::uint8_t type = static_cast<std::uint8_t>(LittleEndianAt(attribute, 15, 1));
    const std::uint32_t data = LittleEndianAt(attribute, 16, 4);
    if (type == kReferenceValue) return {{}, data};
    if (type == kStringValue) return {strings.At(data).value_or(""), 0};
    return {};
}

}  // namespace

std::optional<ManifestLooks> ReadManifestLooks(std::string_view xml) {
    const auto whole = ChunkAt(xml);
    if (!whole || whole->type != kXmlChunk) return std::nullopt;
    const auto children = ChunksIn(whole->Body());
    if (!children) return std::nullopt;
    std::optional<StringPool> strings;
    std::vector<std::uint32_t> ids;  // the resource id of each attribute name, by string index
    for (const Chunk& child : *children) {
        if (child.type == kStringPoolChunk && !strings) {
            if (!(strings = StringPool::Read(child))) return std::nullopt;
        } else if (child.type == kXmlResourceMapChunk) {
            const std::string_view map = child.Body();
            for (std::size_t at = 0; at + 4 <= map.size(); at += 4) ids.push_back(LittleEndianAt(map, at, 4));
        } else if (child.type == kXmlStartElementChunk && strings) {
            const std::string_view element = child.Body();
            if (element.size() < kAttributeExtensionBytes || strings->At(LittleEndianAt(element, 4, 4)) != "application") continue;
            const std::uint32_t start = LittleEndianAt(element, 8, 2), size = LittleEndianAt(element, 10, 2), count = LittleEndianAt(element, 12, 2);
            // A size of at least 20 rules out a division by zero and keeps the reads in ValueOf
            // inside the attribute. With a body of 100 bytes, start 20 and size 20, at most 4
            // attributes fit.
            if (size < kAttributeBytes || start > element.size() || count > (element.size() - start) / size) return std::nullopt;
            ManifestLooks looks;
            for (std::uint32_t i = 0; i < count; ++i) {
                const std::string_view attribute = element.substr(start + i * size, size);
                const std::uint32_t name = LittleEndianAt(attribute, 4, 4);
                // A name beyond the map gets id 0, which matches neither attribute.
                const std::uint32_t id = name < ids.size() ? ids[name] : 0;
                if (id == kLabelAttribute) looks.label = ValueOf(attribute, *strings);
                else if (id == kIconAttribute) looks.icon = ValueOf(attribute, *strings);
            }
            return looks;
        }
    }
    // No application element was met: a file with a string pool gives empty looks, one without
    // gives nothing.
    return strings ? std::optional<ManifestLooks>(ManifestLooks{}) : std::nullopt;
}

}  // namespace apkinspect
