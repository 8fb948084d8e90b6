#pragma once

#include <cstddef>

#include "xml/XmlText.h"

namespace xml {

enum class NodeKind {
    Characters,
    Whitespace,
    StartTag,
    EmptyElement,
    EndTag,
    ProcessingInstruction,
    Comment,
    CData,
    DocumentType,
    SyntaxError,   // `what` names the log entry; the node runs to the next ">" (or the end)
    Unterminated,  // the text ended inside a construct; `what` names it
};

struct XmlNode {
    NodeKind kind = NodeKind::Characters;
    std::size_t start = 0;   // the "<", or the first unit of a text run
    std::size_t length = 0;  // through the closing ">" where there is one
    const char* what = "";
};

// Splits the document text into nodes, one at a time, never failing: bad markup comes out
// as SyntaxError or Unterminated nodes and the text after it goes on being read.
class XmlTokenizer {
public:
    explicit XmlTokenizer(Text text) : text_(text) {}
    bool Next(XmlNode& node);

private:
    XmlNode Finish(NodeKind kind, std::size_t start, std::size_t end_exclusive, const char* what = "");
    XmlNode ErrorToTagEnd(std::size_t start, const char* entry);
    XmlNode Delimited(NodeKind kind, std::size_t start, std::size_t body, std::u16string_view closer, const char* type);
    XmlNode DocumentType(std::size_t start);

    Text text_;
    std::size_t pos_ = 0;
};

// The ">" that ends a start or end tag whose body begins at `from`; a ">" inside quotes does
// not count. kNotFound when the text ends first. `empty_element` tells whether the tag ends
// in "/>" with the "/" not part of an unquoted attribute value.
std::size_t FindTagEnd(Text text, std::size_t from, bool* empty_element = nullptr);

}  // namespace xml
