// LoadFile on arbitrary bytes, then a walk over every element with attribute, content and
// Base64 reads.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/fuzz/FuzzSupport.h"
#include "xml/Base64.h"
#include "xml/XmlDoc.h"

namespace {

const std::string& InputPath() {
    static const std::string path = fuzzsupport::ScratchPath("input.xml");
    return path;
}

void ReadCurrent(const xml::CXmlDoc& doc) {
    for (const char* name : {"packageName", "label", "encoding", "a", ""}) doc.GetAttribute(name);
    const std::string content = doc.GetRawContent();
    // Four Base64 characters carry three bytes, so 10 characters get 10 * 3 / 4 + 1 = 8. The extra
    // byte covers the rounding down and keeps the buffer from being empty when the content is.
    std::vector<std::uint8_t> bytes(content.size() * 3 / 4 + 1);
    xml::DecodeBase64(content, bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::WriteFile(InputPath(), fuzzsupport::Text(data, size));
    xml::CXmlDoc doc;
    // The result is ignored on purpose of the walk below, which runs over a document that failed
    // to load as well.
    doc.LoadFile(InputPath());
    doc.IsWellFormed();
    // Counts the Enter calls not yet undone, so Leave is never tried at the level where the walk
    // began.
    int depth = 0;
    for (;;) {
        if (doc.FindNext()) {
            ReadCurrent(doc);
            if (doc.Enter()) ++depth;
        } else if (depth > 0 && doc.Leave()) {
            --depth;
        } else {
            break;
        }
    }
    doc.FindNext("app");
    return 0;
}
