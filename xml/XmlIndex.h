#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

namespace xml {

// One element of the index. Element numbers start at 1; record 0 stands for the document
// (its first child is the root element, its length the text length).
struct XmlElem {
    std::uint32_t start = 0;        // offset of the start tag's "<"
    std::uint32_t length = 0;       // through the end tag's ">"; the start tag alone when empty or unended
    std::uint32_t tag_lengths = 0;  // start-tag length (22 bits) and end-tag length (10 bits)
    std::uint16_t level = 0;        // depth when the start tag was met (root 0), saturating
    std::uint16_t flags = 0;
    std::uint32_t parent = 0;
    std::uint32_t first_child = 0;
    std::uint32_t next_sibling = 0;
    std::uint32_t prev_sibling = 0;  // of a first child: the last child of the same parent
};

enum XmlElemFlag : std::uint16_t {
    kFirstChild = 1,
    kUnended = 2,       // no matching end tag was found
    kHoldsError = 4,    // a parse error was met inside
    kIllFormed = 8,     // record 0 only
};

// The element records, in pages of 65,536, sized from the text length and grown by half.
// Tag lengths that do not fit their packed fields are kept beside the records.
class XmlIndex {
public:
    static constexpr std::uint32_t kPageSize = 65536;
    static constexpr std::uint32_t kMaxStartTagLength = (1u << 22) - 1;
    static constexpr std::uint32_t kMaxEndTagLength = (1u << 10) - 1;

    void Reset(std::size_t text_length);
    std::uint32_t Count() const { return count_; }  // records, record 0 included
    XmlElem& operator[](std::uint32_t number) { return pages_[number / kPageSize][number % kPageSize]; }
    const XmlElem& operator[](std::uint32_t number) const { return pages_[number / kPageSize][number % kPageSize]; }

    // A new element, linked as the last child of parent.
    std::uint32_t Add(std::uint32_t parent, std::uint32_t start, std::uint16_t level);
    void SetStartTagLength(std::uint32_t number, std::uint32_t length);
    void SetEndTagLength(std::uint32_t number, std::uint32_t length);
    std::uint32_t StartTagLength(std::uint32_t number) const;
    std::uint32_t EndTagLength(std::uint32_t number) const;

    // The element's children become its following siblings under its parent.
    void MoveChildrenUp(std::uint32_t number);

private:
    void Reserve(std::uint32_t records);

    std::vector<std::vector<XmlElem>> pages_;
    std::uint32_t count_ = 0;
    std::uint32_t capacity_ = 0;
    std::unordered_map<std::uint32_t, std::uint32_t> long_start_tags_;
    std::unordered_map<std::uint32_t, std::uint32_t> long_end_tags_;
};

}  // namespace xml
