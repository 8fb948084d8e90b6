#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "xml/XmlIndex.h"
#include "xml/XmlLoadLog.h"
#include "xml/XmlUnits.h"

namespace xml {

// Reads a small XML (or XML-like) file into memory, indexes its elements in one pass and
// lets the caller walk them one level at a time. Lenient: bad markup never throws; every
// element that could be recognised stays reachable and LoadFile tells whether the document
// was well-formed. Offsets inside count UTF-16 units; everything handed out is UTF-8.
class CXmlDoc {
public:
    enum DocFlag : std::uint32_t {
        kUtf16LeMark = 1,
        kUtf8Mark = 2,
        kBigEndian = 4,
    };

    // True when the file was read and is well-formed; the index is built either way.
    bool LoadFile(const std::string& path);
    // The next element under the current parent with this tag name (any name when empty).
    bool FindNext(std::string_view tag_name = {});
    bool Enter();
    bool Leave();
    // The named attribute of the current element with references decoded; empty when absent.
    std::string GetAttribute(std::string_view name) const;
    // The current element's content exactly as it stands.
    std::string GetRawContent() const;
    bool IsWellFormed() const;

    std::uint32_t Flags() const { return flags_; }
    const std::string& LoadLog() const { return log_.Contents(); }

private:
    bool ReadText(const std::string& path);
    void BuildIndex();
    class OpenElements;
    void CloseUnended(OpenElements& open, std::size_t from, std::size_t offset2);
    void MarkError(const OpenElements& open);
    std::u16string_view TagName(std::uint32_t element) const;

    XmlUnits text_;
    std::uint32_t flags_ = 0;
    XmlLoadLog log_;
    XmlIndex index_;
    std::uint32_t parent_ = 0;
    std::uint32_t current_ = 0;
    std::uint32_t remembered_child_ = 0;
    bool on_element_ = false;
};

}  // namespace xml
