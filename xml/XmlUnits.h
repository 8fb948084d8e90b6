#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>

#include "xml/XmlText.h"

namespace xml {

// The document's UTF-16 units in one block that the load fills in place: a reply of several
// megabytes is converted straight into it, never zero-filled or copied first.
class XmlUnits {
public:
    // Room for `capacity` units, the old text gone; SetSize then tells how many were written.
    char16_t* Prepare(std::size_t capacity) {
        units_ = std::make_unique_for_overwrite<char16_t[]>(std::max<std::size_t>(capacity, 1));
        size_ = 0;
        return units_.get();
    }
    void SetSize(std::size_t size) { size_ = size; }
    void Assign(Text text) {
        std::copy(text.begin(), text.end(), Prepare(text.size()));
        size_ = text.size();
    }
    void Clear() {
        units_.reset();
        size_ = 0;
    }
    // Takes every unit equal to `unit` out; how many there were.
    std::size_t Erase(char16_t unit) {
        const std::size_t before = size_;
        size_ = static_cast<std::size_t>(std::remove(units_.get(), units_.get() + size_, unit) - units_.get());
        return before - size_;
    }

    char16_t* begin() { return units_.get(); }
    char16_t* end() { return units_.get() + size_; }
    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    operator Text() const { return {units_.get(), size_}; }

private:
    std::unique_ptr<char16_t[]> units_;
    std::size_t size_ = 0;
};

}  // namespace xml
