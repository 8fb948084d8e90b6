/*
 * Cuts markup text into consecutive nodes that together cover it without gaps. Next looks at the
 * unit at pos_: anything but "<" starts a text run up to the next "<", and otherwise the units
 * after "<" choose the helper that finds the node's end. Every path ends in Finish, which moves
 * pos_ past the node, so each call resumes where the last one stopped.
 */
#include "xml/XmlTokenizer.h"

namespace xml {
namespace {

// Accepts ASCII letters and everything from 0x7B up, so non-ASCII names pass without a closer
// check. ":" and "_" fall inside the excluded ranges and are therefore named separately.
bool StartsStartTag(char16_t c) { return c == u':' || c == u'_' || !(c <= 0x40 || (c >= 0x5B && c <= 0x60)); }

bool IsLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }

}  // namespace

std::size_t FindTagEnd(Text text, std::size_t from, bool* empty_element) {
    char16_t quote = 0;
    bool after_equals = false;
    bool in_unquoted_value = false;
    for (std::size_t i = from; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == u'>') {
            // In "<a b=c/>" the "/" belongs to the value c, so the tag is not empty; in "<a
            // b="c"/>" the value ended at its quote, so it is.
            if (empty_element) *empty_element = i > from && text[i - 1] == u'/' && !in_unquoted_value;
            return i;
        } else if (in_unquoted_value) {
            // Only a blank or ">" ends an unquoted value; a quote inside it, as in "b=it's", is
            // ordinary text and must not hide the closing ">".
            if (IsBlank(c)) in_unquoted_value = false;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            after_equals = false;
        } else if (c == u'=') {
            after_equals = true;
        } else if (!IsBlank(c) && after_equals) {
            in_unquoted_value = true;
            after_equals = false;
        }
    }
    return kNotFound;
}

XmlNode XmlTokenizer::Finish(NodeKind kind, std::size_t start, std::size_t end_exclusive, const char* what) {
    pos_ = end_exclusive;
    return XmlNode{kind, start, end_exclusive - start, what};
}

// Takes the first ">" even inside quotes, as the structure of a malformed tag can't be relied on.
XmlNode XmlTokenizer::ErrorToTagEnd(std::size_t start, const char* entry) {
    const std::size_t close = FindUnit(text_, u'>', start + 1);
    return Finish(NodeKind::SyntaxError, start, close == kNotFound ? text_.size() : close + 1, entry);
}

// The search begins at `body`, past the opener, so that "<!-->" can't use its own dashes as the
// closer.
XmlNode XmlTokenizer::Delimited(NodeKind kind, std::size_t start, std::size_t body, std::u16string_view closer,
                                const char* type) {
    const std::size_t close = FindText(text_, closer, body);
    if (close == kNotFound) return Finish(NodeKind::Unterminated, start, text_.size(), type);
    return Finish(kind, start, close + closer.size());
}

XmlNode XmlTokenizer::DocumentType(std::size_t start) {
    std::size_t i = start + 2;
    while (i < text_.size() && text_[i] != u'>' && text_[i] != u'[') ++i;
    if (i < text_.size() && text_[i] == u'[') {
        for (++i; i < text_.size() && text_[i] != u']'; ++i) {
            // Within the brackets "<!" needs a letter after it, as in "<!ELEMENT". A comment
            // there, or the text ending right after "<!", makes the node a SyntaxError, which ends
            // at the first ">" after the start of the DOCTYPE.
            if (text_[i] == u'<' && i + 1 < text_.size() && text_[i + 1] == u'!' &&
                !(i + 2 < text_.size() && IsLetter(text_[i + 2])))
                return ErrorToTagEnd(start, "doctype_tag_syntax");
        }
        while (i < text_.size() && text_[i] != u'>') ++i;
    }
    // Reached with `i` at the end when any of the scans above ran out of text.
    if (i >= text_.size()) return Finish(NodeKind::Unterminated, start, text_.size(), "document_type");
    return Finish(NodeKind::DocumentType, start, i + 1);
}

bool XmlTokenizer::Next(XmlNode& node) {
    if (pos_ >= text_.size()) return false;
    const std::size_t start = pos_;
    if (text_[start] != u'<') {
        std::size_t end = FindUnit(text_, u'<', start);
        if (end == kNotFound) end = text_.size();
        bool blank = true;
        for (std::size_t i = start; i < end && blank; ++i) blank = IsBlank(text_[i]);
        node = Finish(blank ? NodeKind::Whitespace : NodeKind::Characters, start, end);
        return true;
    }
    // Reads 0 past the end, which equals none of the characters tested below. A text ending in
    // "<!-" thus becomes a comment_tag_syntax error, while one ending in "<!" is caught earlier as
    // Unterminated.
    const auto at = [&](std::size_t offset) -> char16_t { return start + offset < text_.size() ? text_[start + offset] : 0; };
    if (start + 1 >= text_.size()) {
        node = Finish(NodeKind::Unterminated, start, text_.size(), "tag");
        return true;
    }
    const char16_t c = at(1);
    if (c == u'/') {
        const std::size_t close = FindTagEnd(text_, start + 2);
        node = close == kNotFound ? Finish(NodeKind::Unterminated, start, text_.size(), "end_tag")
                                  : Finish(NodeKind::EndTag, start, close + 1);
    } else if (c == u'?') {
        node = Delimited(NodeKind::ProcessingInstruction, start, start + 2, u"?>", "processing_instruction");
    } else if (c == u'!') {
        if (start + 2 >= text_.size())
            node = Finish(NodeKind::Unterminated, start, text_.size(), "tag");
        else if (at(2) == u'-' && at(3) == u'-')
            node = Delimited(NodeKind::Comment, start, start + 4, u"-->", "comment");
        else if (at(2) == u'-')
            node = ErrorToTagEnd(start, "comment_tag_syntax");
        else if (at(2) == u'[' && at(3) == u'C')
            node = Delimited(NodeKind::CData, start, start + 4, u"]]>", "cdata_section");
        else if (at(2) == u'[')
            node = ErrorToTagEnd(start, "cdata_section_syntax");
        else if (at(2) == u'D')
            node = DocumentType(start);
        else
            node = ErrorToTagEnd(start, "exclamation_tag_syntax");
    } else if (StartsStartTag(c)) {
        bool empty = false;
        const std::size_t close = FindTagEnd(text_, start + 1, &empty);
        node = close == kNotFound ? Finish(NodeKind::Unterminated, start, text_.size(), "start_tag")
                                  : Finish(empty ? NodeKind::EmptyElement : NodeKind::StartTag, start, close + 1);
    } else {
        node = ErrorToTagEnd(start, "first_tag_syntax");
    }
    return true;
}

}  // namespace xml
