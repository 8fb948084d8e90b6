// An APK on the tablet read by byte ranges, whatever its bytes: every read stays inside the
// file, the small zip holds only entries asked for, and reading the small zip the same way
// gives it back byte for byte.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/ZipParts.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using fuzzsupport::Require;

devicelink::RangeReader ReaderOf(std::string_view file) {
    return [file](std::uint64_t offset, std::uint64_t length) -> std::optional<std::string> {
        Require(offset <= file.size() && length <= file.size() - offset, "a read stays inside the file");
        return std::string(file.substr(offset, length));
    };
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view file = fuzzsupport::Text(data, size);
    std::vector<std::string> names = {"AndroidManifest.xml", "resources.arsc", "res/drawable/ic.png", "absent"};
    const auto directory = devicelink::FetchZipDirectory(ReaderOf(file), size);
    if (!directory) return 0;
    const auto small = devicelink::FetchZipEntries(ReaderOf(file), size, *directory, names);
    if (!small) return 0;
    const auto kept = devicelink::FetchZipDirectory(ReaderOf(*small), small->size());
    Require(kept.has_value(), "the small zip's directory reads");
    const auto again = devicelink::FetchZipEntries(ReaderOf(*small), small->size(), *kept, names);
    Require(again.has_value(), "the small zip reads");
    for (const auto& entry : *kept) {
        Require(std::find(names.begin(), names.end(), entry.name) != names.end(), "the small zip holds only entries asked for");
        Require(std::find_if(directory->begin(), directory->end(), [&](const devicelink::ZipEntry& e) {
                    return e.name == entry.name && e.method == entry.method && e.compressed == entry.compressed &&
                           e.uncompressed == entry.uncompressed;
                }) != directory->end(),
                "an entry keeps what the APK said of it");
    }
    Require(*again == *small, "the small zip read again is itself");
    return 0;
}
