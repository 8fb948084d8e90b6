#include "xml/XmlDoc.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

#include "platform/FileIo.h"
#include "platform/TextCodec.h"
#include "xml/DeclaredEncoding.h"
#include "xml/XmlAttributes.h"
#include "xml/XmlEncodings.h"
#include "xml/XmlReferences.h"
#include "xml/XmlTokenizer.h"

namespace xml {
namespace {

constexpr std::size_t kEncodingProbeBytes = 1024;
// Offsets are 32-bit; anything near that is no reply file.
constexpr std::size_t kMaxFileBytes = std::size_t{1} << 31;

// unit_size picks the path in ReadText: 2 copies the bytes as UTF-16 units, 1 goes through a
// conversion by encoding name.
struct ByteOrderMark {
    std::string_view bytes;
    const char* encoding;
    std::uint32_t flag;
    int unit_size;
};

// The first bytes all differ, so at most one mark can match and the order is free.
constexpr ByteOrderMark kMarks[] = {
    {"\xEF\xBB\xBF", "UTF-8", CXmlDoc::kUtf8Mark, 1},
    {"\xFF\xFE", "UTF-16LE", CXmlDoc::kUtf16LeMark, 2},
    {"\xFE\xFF", "UTF-16BE", CXmlDoc::kBigEndian, 2},
};

// Keeps the first line only; without a line break, find_first_of gives npos and the whole message
// stays.
std::string ErrorMessage(int error) {
    std::string message = std::strerror(error);
    return message.substr(0, message.find_first_of("\r\n"));
}

std::string ToUtf8(std::u16string_view text) { return platform::Utf16ToUtf8(text); }

}  // namespace

bool CXmlDoc::LoadFile(const std::string& path) {
    const bool read = ReadText(path);
    // Runs after a failed read too: text_ is empty then, so nothing of the previous document can
    // still be reached.
    BuildIndex();
    // The cursor holds entry numbers of the old index, which mean nothing in the new one.
    parent_ = current_ = remembered_child_ = 0;
    on_element_ = false;
    return read && IsWellFormed();
}

bool CXmlDoc::ReadText(const std::string& path) {
    text_.Clear();
    log_.Clear();
    flags_ = 0;
    errno = 0;
    auto bytes = platform::ReadWholeFile(path);
    if (!bytes || bytes->size() >= kMaxFileBytes) {
        const int error = bytes ? EFBIG : (errno ? errno : EIO);
        log_.Add("file_error", {{"msg", ErrorMessage(error)}, {"n", Number(static_cast<std::uint64_t>(error))}});
        return false;
    }
    std::string_view body(*bytes);

    std::string encoding;
    std::uint32_t mark_flag = 0;
    int unit_size = 1;
    for (const auto& mark : kMarks) {
        if (!body.starts_with(mark.bytes)) continue;
        encoding = mark.encoding;
        mark_flag = mark.flag;
        unit_size = mark.unit_size;
        log_.Add("bom");
        body.remove_prefix(mark.bytes.size());
        break;
    }
    if (!mark_flag) {
        encoding = FindDeclaredEncoding(platform::Utf8ToUtf16(body.substr(0, kEncodingProbeBytes)));
        if (encoding.empty() && body.starts_with('<')) encoding = "UTF-8";
    }

    if (unit_size == 2) {
        const std::size_t units = body.size() / 2;
        log_.Add("read", {{"encoding", encoding}, {"length", Number(units)}});
        std::memcpy(text_.Prepare(units), body.data(), units * 2);
        text_.SetSize(units);
        if (const std::size_t nulls = text_.Erase(u'\0')) log_.Add("nulls_removed", {{"count", Number(nulls)}});
        if (mark_flag == kBigEndian) {
            for (char16_t& unit : text_) unit = static_cast<char16_t>((unit << 8) | (unit >> 8));
            log_.Add("endian_swap");
        }
    } else {
        std::string narrow;
        std::string_view source = body;
        // Four-byte units hold zero bytes by nature; they are decoded before anything is removed.
        const bool utf32 = IsUtf32Name(encoding);
        if (!utf32 && body.find('\0') != std::string_view::npos) {
            narrow.assign(body);
            std::erase(narrow, '\0');
            source = narrow;
        }
        const bool test_needed = encoding.empty();
        if (test_needed && PassesUtf8Test(source)) encoding = "UTF-8";
        log_.Add("read", {{"encoding", encoding}, {"length", Number(body.size())}});
        if (source.size() != body.size()) log_.Add("nulls_removed", {{"count", Number(body.size() - source.size())}});
        if (test_needed) log_.Add("utf8_detection");
        if (ConvertsAsUtf8(encoding))
            text_.SetSize(platform::Utf8ToUtf16(source, text_.Prepare(source.size())));
        else
            text_.Assign(ConvertToUtf16(source, encoding));
        if (utf32) text_.Erase(u'\0');
        log_.Add("converted_to", {{"encoding", "UTF-16"}, {"length", Number(text_.size())}});
    }
    flags_ = mark_flag;
    return true;
}

// The elements whose start tag is open, innermost last, with the places each name holds
// among them: an end tag finds its start tag in one look-up, never by scanning the stack
// (a million unmatched end tags against a million open elements would take 10^12 steps).
class CXmlDoc::OpenElements {
public:
    std::size_t Size() const { return elements_.size(); }
    bool Empty() const { return elements_.empty(); }
    std::uint32_t Back() const { return elements_.back(); }
    std::uint32_t At(std::size_t i) const { return elements_[i]; }

    // The name is kept as a view, in the map's keys too, so text_ must not change while elements
    // are open.
    void Push(std::uint32_t element, std::u16string_view name) {
        places_[name].push_back(elements_.size());
        elements_.push_back(element);
        names_.push_back(name);
    }
    // How many elements stand up to and including the innermost one of that name; 0: none.
    std::size_t MatchDepth(std::u16string_view name) const {
        // With a, b, a open, "a" gives 3, "b" gives 2 and "c" gives 0.
        const auto found = places_.find(name);
        return found == places_.end() || found->second.empty() ? 0 : found->second.back() + 1;
    }
    // Removes from the top only, which is why the last place in a name's list is the one to drop.
    // Names with no places left are erased, so the map holds just the names now open.
    void Truncate(std::size_t size) {
        while (elements_.size() > size) {
            auto found = places_.find(names_.back());
            found->second.pop_back();
            if (found->second.empty()) places_.erase(found);
            elements_.pop_back();
            names_.pop_back();
        }
    }

private:
    std::vector<std::uint32_t> elements_;
    std::vector<std::u16string_view> names_;
    std::unordered_map<std::u16string_view, std::vector<std::size_t>> places_;
};

std::u16string_view CXmlDoc::TagName(std::uint32_t element) const {
    return NameAt(text_, index_[element].start + 1);
}

// The document is always flagged; the innermost open element is flagged as well, when there is
// one.
void CXmlDoc::MarkError(const OpenElements& open) {
    index_[0].flags |= kIllFormed;
    if (!open.Empty()) index_[open.Back()].flags |= kHoldsError;
}

// Closes every element from depth `from` up that got no end tag: each shrinks to its start tag and
// its children move up to its parent. `offset2` is where the missing end was noticed.
void CXmlDoc::CloseUnended(OpenElements& open, std::size_t from, std::size_t offset2) {
    if (from >= open.Size()) return;
    // Outermost first, so each moved child is moved once, straight to where it ends up.
    for (std::size_t i = from; i < open.Size(); ++i) {
        index_.MoveChildrenUp(open.At(i));
        XmlElem& element = index_[open.At(i)];
        element.length = index_.StartTagLength(open.At(i));
        element.flags |= kUnended;
    }
    index_[0].flags |= kIllFormed;
    // Reported innermost first. The test i-- > from counts down without wrapping below 0, and a
    // full log stops the loop, which spares the name conversions. Truncate has to wait until the
    // entries have been read.
    for (std::size_t i = open.Size(); i-- > from && !log_.Full();)
        log_.Add("unended_start_tag", {{"tagname", ToUtf8(TagName(open.At(i)))},
                                       {"offset", Number(index_[open.At(i)].start)},
                                       {"offset2", Number(offset2)}});
    open.Truncate(from);
}

void CXmlDoc::BuildIndex() {
    index_.Reset(text_.size());
    OpenElements open;
    XmlTokenizer tokenizer(text_);
    XmlNode node;
    while (tokenizer.Next(node)) {
        switch (node.kind) {
            case NodeKind::StartTag:
            case NodeKind::EmptyElement: {
                const std::uint32_t parent = open.Empty() ? 0 : open.Back();
                // Capped, since a plain cast would wrap depth 65536 to 0.
                const auto level = static_cast<std::uint16_t>(std::min<std::size_t>(open.Size(), UINT16_MAX));
                const std::uint32_t element = index_.Add(parent, static_cast<std::uint32_t>(node.start), level);
                index_.SetStartTagLength(element, static_cast<std::uint32_t>(node.length));
                if (node.kind == NodeKind::EmptyElement)
                    index_[element].length = static_cast<std::uint32_t>(node.length);
                else
                    open.Push(element, TagName(element));
                break;
            }
            case NodeKind::EndTag: {
                const std::u16string_view name = NameAt(text_, node.start + 2);
                const std::size_t match = open.MatchDepth(name);
                if (match == 0) {
                    if (!log_.Full()) log_.Add("lone_end_tag", {{"tagname", ToUtf8(name)}, {"offset", Number(node.start)}});
                    MarkError(open);
                    break;
                }
                // Everything inside the matched element is closed first, which leaves that element
                // on top for Back(). In <a><b><c></a> the match is 1, so b and c are closed and c
                // becomes a child of a.
                CloseUnended(open, match, node.start);
                const std::uint32_t element = open.Back();
                // From the "<" of the start tag through the ">" of the end tag: in <a>hi</a>, 5 +
                // 4 - 0 = 9.
                index_[element].length = static_cast<std::uint32_t>(node.start + node.length - index_[element].start);
                index_.SetEndTagLength(element, static_cast<std::uint32_t>(node.length));
                open.Truncate(open.Size() - 1);
                break;
            }
            case NodeKind::SyntaxError:
                log_.Add(node.what, {{"offset", Number(node.start)}});
                MarkError(open);
                break;
            case NodeKind::Unterminated:
                log_.Add("unterminated_tag_syntax", {{"type", node.what}, {"offset", Number(node.start)}});
                MarkError(open);
                break;
            default:
                break;
        }
    }
    // What is still open at the end of the text never got an end tag.
    CloseUnended(open, 0, text_.size());
    const std::uint32_t root = index_[0].first_child;
    if (!text_.empty() && root == 0) log_.Add("no_root_element");
    if (root != 0 && index_[root].next_sibling != 0) log_.Add("root_has_sibling");
}

// Wants exactly one top-level element and no error flag on the document. A count of 1 is the
// document's own entry alone.
bool CXmlDoc::IsWellFormed() const {
    const std::uint32_t root = index_.Count() > 1 ? index_[0].first_child : 0;
    return !(index_[0].flags & kIllFormed) && root != 0 && index_[root].next_sibling == 0;
}

// Looks among the siblings after the current element or, with none current, from the parent's
// first child. An empty name matches any element, and a name starting with '/' is refused. The
// search does not wrap around, and a failed one leaves the cursor where it was.
bool CXmlDoc::FindNext(std::string_view tag_name) {
    if (index_.Count() <= 1 || tag_name.starts_with('/')) return false;
    const std::u16string wanted = platform::Utf8ToUtf16(tag_name);
    std::uint32_t candidate = current_ ? index_[current_].next_sibling : index_[parent_].first_child;
    for (; candidate != 0; candidate = index_[candidate].next_sibling) {
        if (!wanted.empty() && TagName(candidate) != wanted) continue;
        current_ = candidate;
        parent_ = index_[candidate].parent;
        // A remembered child belongs to the element just left behind.
        remembered_child_ = 0;
        on_element_ = true;
        return true;
    }
    return false;
}

// The current element becomes the parent. Usually no child is current then, so the next FindNext
// starts at the first one; right after Leave, the child that was current before is restored and
// the search goes on behind it.
bool CXmlDoc::Enter() {
    if (!on_element_ || current_ == 0) return false;
    parent_ = current_;
    current_ = remembered_child_;
    remembered_child_ = 0;
    on_element_ = current_ != 0;
    return true;
}

// The reverse of Enter: goes back to the parent and remembers the child for a later Enter. False
// at the top level.
bool CXmlDoc::Leave() {
    if (parent_ == 0) return false;
    remembered_child_ = current_;
    current_ = parent_;
    parent_ = index_[parent_].parent;
    on_element_ = true;
    return true;
}

// A missing attribute and an empty one both give "". Names are compared with case.
std::string CXmlDoc::GetAttribute(std::string_view name) const {
    if (!on_element_ || current_ == 0) return {};
    const XmlElem& element = index_[current_];
    const std::size_t after_name = element.start + 1 + TagName(current_).size();
    const auto value = FindAttribute(text_, after_name, platform::Utf8ToUtf16(name));
    return value ? ToUtf8(DecodeReferences(*value)) : std::string();
}

std::string CXmlDoc::GetRawContent() const {
    if (!on_element_ || current_ == 0) return {};
    const XmlElem& element = index_[current_];
    const std::uint32_t end_tag = index_.EndTagLength(current_);
    if (end_tag == 0 || (element.flags & kUnended)) return {};
    const std::size_t from = element.start + index_.StartTagLength(current_);
    const std::size_t to = element.start + element.length - end_tag;
    return to > from ? ToUtf8(Text(text_).substr(from, to - from)) : std::string();
}

}  // namespace xml
