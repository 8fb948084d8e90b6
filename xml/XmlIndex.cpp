/*
 * Keeps the element tree as numbered records linked by parent, first child and siblings. Reset
 * must come first, since it creates record 0, under which Add hangs the elements. The number 0
 * doubles as "none" in the child and next-sibling links.
 */
#include "xml/XmlIndex.h"

#include <algorithm>

namespace xml {

// Guesses one record per 64 units of text plus eight: 6,400 units give 108. The cap leaves room
// for growth by half in 32 bits.
void XmlIndex::Reset(std::size_t text_length) {
    pages_.clear();
    long_start_tags_.clear();
    long_end_tags_.clear();
    count_ = 0;
    capacity_ = 0;
    Reserve(static_cast<std::uint32_t>(std::min<std::size_t>(text_length / 64 + 8, UINT32_MAX / 2)));
    XmlElem document;
    document.length = static_cast<std::uint32_t>(text_length);
    pages_[0].push_back(document);
    count_ = 1;
}

// Enlarging a page may move its records, so no XmlElem reference may be held across Add.
void XmlIndex::Reserve(std::uint32_t records) {
    capacity_ = std::max(records, capacity_);
    for (std::uint32_t page = 0; page * kPageSize < capacity_; ++page) {
        if (page >= pages_.size()) pages_.emplace_back();
        pages_[page].reserve(std::min(kPageSize, capacity_ - page * kPageSize));
    }
}

std::uint32_t XmlIndex::Add(std::uint32_t parent, std::uint32_t start, std::uint16_t level) {
    // Comes before any reference is taken, because it may move records.
    if (count_ == capacity_) Reserve(capacity_ + capacity_ / 2 + 1);
    const std::uint32_t number = count_++;
    XmlElem element;
    element.start = start;
    element.level = level;
    element.parent = parent;
    XmlElem& owner = (*this)[parent];
    if (owner.first_child == 0) {
        element.flags = kFirstChild;
        element.prev_sibling = number;
        owner.first_child = number;
    } else {
        XmlElem& first = (*this)[owner.first_child];
        // The first child's back link leads straight to the last child, so no walk is needed.
        // Adding 7 after children 2 and 5 sets 7's back link to 5, 5's next to 7 and 2's back link
        // to 7.
        element.prev_sibling = first.prev_sibling;
        (*this)[first.prev_sibling].next_sibling = number;
        first.prev_sibling = number;
    }
    pages_[number / kPageSize].push_back(element);
    return number;
}

void XmlIndex::SetStartTagLength(std::uint32_t number, std::uint32_t length) {
    XmlElem& element = (*this)[number];
    const std::uint32_t packed = std::min(length, kMaxStartTagLength);
    element.tag_lengths = (element.tag_lengths & ~kMaxStartTagLength) | packed;
    // The largest packed value means "look in the map", so a length of exactly that size is stored
    // there too.
    if (packed == kMaxStartTagLength) long_start_tags_[number] = length;
}

void XmlIndex::SetEndTagLength(std::uint32_t number, std::uint32_t length) {
    XmlElem& element = (*this)[number];
    const std::uint32_t packed = std::min(length, kMaxEndTagLength);
    element.tag_lengths = (element.tag_lengths & kMaxStartTagLength) | (packed << 22);
    if (packed == kMaxEndTagLength) long_end_tags_[number] = length;
}

std::uint32_t XmlIndex::StartTagLength(std::uint32_t number) const {
    const std::uint32_t packed = (*this)[number].tag_lengths & kMaxStartTagLength;
    return packed == kMaxStartTagLength ? long_start_tags_.at(number) : packed;
}

std::uint32_t XmlIndex::EndTagLength(std::uint32_t number) const {
    const std::uint32_t packed = (*this)[number].tag_lengths >> 22;
    return packed == kMaxEndTagLength ? long_end_tags_.at(number) : packed;
}

// If 2 has children 3 and 5 and a next sibling 9, the parent's list becomes 2, 3, 5, 9.
void XmlIndex::MoveChildrenUp(std::uint32_t number) {
    XmlElem& element = (*this)[number];
    const std::uint32_t first = element.first_child;
    if (first == 0) return;
    const std::uint32_t last = (*this)[first].prev_sibling;
    // Must run before the splice, while the last child's next link is still 0 and ends the loop.
    for (std::uint32_t child = first; child != 0; child = (*this)[child].next_sibling) (*this)[child].parent = element.parent;
    (*this)[first].flags &= static_cast<std::uint16_t>(~kFirstChild);

    // Splice [first..last] in after the element.
    XmlElem& siblings_head = (*this)[(*this)[element.parent].first_child];
    const std::uint32_t after = element.next_sibling;
    element.next_sibling = first;
    (*this)[first].prev_sibling = number;
    (*this)[last].next_sibling = after;
    if (after != 0)
        (*this)[after].prev_sibling = last;
    else
        siblings_head.prev_sibling = last;
    element.first_child = 0;
}

}  // namespace xml
