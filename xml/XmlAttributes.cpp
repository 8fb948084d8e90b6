/*
 * Finds one attribute in a tag by pairing names with values over a small scanner. The loop keeps
 * the last name seen and whether "=" followed it, and passes that state back to the scanner,
 * because an unquoted value may hold characters that would end a name. Results are views into the
 * text, with references left undecoded.
 */
#include "xml/XmlAttributes.h"

namespace xml {
namespace {

// TagEnd also stands for the end of the text, so the loop in FindAttribute is sure to stop.
enum class TokenKind { Quoted, Equals, Word, TagEnd };

struct Token {
    TokenKind kind;
    Text text;
};

// Moves `pos` past the token, except for TagEnd, which leaves it in place. With value_expected,
// '/', '=' and '?' may follow a word's first character: in href=a/b?c=d the value is "a/b?c=d".
Token NextToken(Text text, std::size_t& pos, bool value_expected) {
    while (pos < text.size() && IsBlank(text[pos])) ++pos;
    if (pos >= text.size()) return {TokenKind::TagEnd, {}};
    const char16_t c = text[pos];
    if (c == u'"' || c == u'\'') {
        const std::size_t close = FindUnit(text, c, pos + 1);
        // For a quote that is the text's last character, this gives an empty value and leaves
        // `pos` at the end.
        const std::size_t end = close == kNotFound ? text.size() : close;
        const Text value = text.substr(pos + 1, end - pos - 1);
        pos = close == kNotFound ? text.size() : close + 1;
        return {TokenKind::Quoted, value};
    }
    if (c == u'=') {
        ++pos;
        return {TokenKind::Equals, text.substr(pos - 1, 1)};
    }
    if (c == u'/' || c == u'>' || c == u'?') return {TokenKind::TagEnd, {}};
    const std::size_t begin = pos;
    while (pos < text.size() && !IsBlank(text[pos]) && text[pos] != u'>' &&
           (value_expected || (text[pos] != u'/' && text[pos] != u'=' && text[pos] != u'?')))
        ++pos;
    return {TokenKind::Word, text.substr(begin, pos - begin)};
}

bool NameMatches(Text candidate, std::u16string_view name, bool ignore_case) {
    return ignore_case ? EqualsIgnoreAsciiCase(candidate, name) : candidate == name;
}

}  // namespace

std::optional<Text> FindAttribute(Text text, std::size_t from, std::u16string_view name, bool ignore_case) {
    std::size_t pos = from;
    std::optional<Text> pending_name;
    bool value_expected = false;
    for (;;) {
        const Token token = NextToken(text, pos, value_expected);
        if (token.kind == TokenKind::TagEnd) break;
        if (token.kind == TokenKind::Equals) {
            // An "=" with no name before it is ignored.
            value_expected = pending_name.has_value();
            continue;
        }
        if (value_expected) {
            if (NameMatches(*pending_name, name, ignore_case)) return token.text;
            pending_name.reset();
            value_expected = false;
            continue;
        }
        // Two words in a row mean that the first had no "=", so it is complete with an empty
        // value.
        if (pending_name && NameMatches(*pending_name, name, ignore_case)) return Text{};
        pending_name = token.text;
    }
    // The same for a bare name just before the tag's end. A name whose "=" is followed by nothing
    // does not count as found.
    if (pending_name && !value_expected && NameMatches(*pending_name, name, ignore_case)) return Text{};
    return std::nullopt;
}

}  // namespace xml
