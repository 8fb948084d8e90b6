// An APK's compiled resource table and manifest as a tablet may hand them over: read as either,
// never past the bytes, and every value read is a text the bytes hold room for.
#include <cstdint>
#include <string_view>

#include "apkinspect/BinaryManifest.h"
#include "apkinspect/ResourceTable.h"
#include "tests/fuzz/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzzsupport::Text(data, size);
    if (const auto values = apkinspect::ReadResourceTable(bytes))
        for (const auto& value : *values) fuzzsupport::Require(value.text.size() <= size * 3, "a text is never far longer than the table");
    if (const auto looks = apkinspect::ReadManifestLooks(bytes))
        fuzzsupport::Require(looks->label.text.size() <= size * 3 && looks->icon.text.size() <= size * 3, "a text is never far longer than the file");
    return 0;
}
