/*
 * Walks the chunk's tokens until one of them settles which encoding is declared. An XML
 * declaration at the very start decides at once; otherwise the first tag has to be html, and the
 * meta tags after it are examined until the head closes. The words and attribute values are views
 * into the chunk, and only the name that is returned is copied, as UTF-8.
 */
#include "xml/DeclaredEncoding.h"

#include <vector>

#include "platform/TextCodec.h"
#include "xml/XmlAttributes.h"
#include "xml/XmlTokenizer.h"

namespace xml {
namespace {

bool SeparatesWords(char16_t c) { return IsBlank(c) || c == u'"'; }

// Each of these becomes a word of its own, which lets CharsetOf test for "=" alone. '-' is not
// among them, so "utf-8" stays one word.
bool IsWordPunctuation(char16_t c) {
    switch (c) {
        case u'!': case u'\'': case u'/': case u';': case u'<': case u'=': case u'>': case u'?': case u'\\':
            return true;
        default:
            return false;
    }
}

// "text/html; charset=gb2312" → text / html ; charset = gb2312
std::vector<Text> SplitWords(Text value) {
    std::vector<Text> words;
    for (std::size_t i = 0; i < value.size();) {
        if (SeparatesWords(value[i])) {
            ++i;
        } else if (IsWordPunctuation(value[i])) {
            words.push_back(value.substr(i++, 1));
        } else {
            const std::size_t start = i;
            while (i < value.size() && !SeparatesWords(value[i]) && !IsWordPunctuation(value[i])) ++i;
            words.push_back(value.substr(start, i - start));
        }
    }
    return words;
}

// In the example above, "charset" is word 4, "=" word 5, and word 6 is returned. The bound is
// written i + 2 < size because size - 2 would wrap around for fewer than two words; "charset="
// without a value gives an empty string.
std::string CharsetOf(Text content) {
    const auto words = SplitWords(content);
    for (std::size_t i = 0; i + 2 < words.size(); ++i)
        if (EqualsIgnoreAsciiCase(words[i], u"charset") && words[i + 1] == u"=")
            return platform::Utf16ToUtf8(words[i + 2]);
    return {};
}

}  // namespace

std::string FindDeclaredEncoding(Text chunk) {
    XmlTokenizer tokenizer(chunk);
    XmlNode node;
    bool in_html = false;
    while (tokenizer.Next(node)) {
        switch (node.kind) {
            case NodeKind::ProcessingInstruction: {
                // The 2 skips "<?". Other instructions, and a declaration further on, are passed
                // over: the break leaves the switch, not the loop.
                const Text target = NameAt(chunk, node.start + 2);
                if (node.start != 0 || !EqualsIgnoreAsciiCase(target, u"xml")) break;
                const auto encoding = FindAttribute(chunk, node.start + 2 + target.size(), u"encoding", true);
                return encoding ? platform::Utf16ToUtf8(*encoding) : std::string();
            }
            case NodeKind::StartTag:
            case NodeKind::EmptyElement: {
                const Text name = NameAt(chunk, node.start + 1);
                const std::size_t attributes = node.start + 1 + name.size();
                if (!in_html) {
                    // A document with another root element has no HTML head to search, so its
                    // first tag ends the work.
                    if (!EqualsIgnoreAsciiCase(name, u"html")) return {};
                    in_html = true;
                    break;
                }
                if (!EqualsIgnoreAsciiCase(name, u"meta")) break;
                const auto equiv = FindAttribute(chunk, attributes, u"http-equiv", true);
                const auto content = FindAttribute(chunk, attributes, u"content", true);
                // The first Content-Type meta decides, even when its content names no charset.
                if (equiv && content && EqualsIgnoreAsciiCase(*equiv, u"Content-Type")) return CharsetOf(*content);
                break;
            }
            case NodeKind::EndTag:
                if (in_html && EqualsIgnoreAsciiCase(NameAt(chunk, node.start + 2), u"head")) return {};
                break;
            case NodeKind::SyntaxError:
            case NodeKind::Unterminated:
                return {};
            default:
                break;
        }
    }
    return {};
}

}  // namespace xml
