/*
 * Collects load messages as XML-like empty elements in one string, until a size limit is reached.
 */
#include "xml/XmlLoadLog.h"

#include "platform/TextCodec.h"

namespace xml {
namespace {

constexpr std::size_t kMaxLogLength = 999;

void AppendEscaped(std::string& out, std::string_view value) {
    for (const char c : value) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += c;
        }
    }
}

}  // namespace

// Tested before an entry, never within one: at 990 units a 40-unit entry is still added whole, and
// the log is full at 1,030.
bool XmlLoadLog::Full() const { return units_ > kMaxLogLength; }

void XmlLoadLog::Add(const char* entry, std::initializer_list<Attribute> attributes) {
    if (Full()) return;
    const std::size_t before = text_.size();
    text_ += '<';
    text_ += entry;
    for (const auto& [name, value] : attributes) {
        text_ += ' ';
        text_ += name;
        text_ += "=\"";
        AppendEscaped(text_, value);
        text_ += '"';
    }
    text_ += "/>";
    // Measures only the new entry, in UTF-16 units, though the text is kept in bytes.
    units_ += platform::Utf16Length(std::string_view(text_).substr(before));
}

}  // namespace xml
