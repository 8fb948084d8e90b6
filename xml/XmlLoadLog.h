#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace xml {

// The reader's diagnostic text: one empty element per event, attributes escaped, no line
// breaks; nothing is added once it is longer than 999 characters (UTF-16 units).
class XmlLoadLog {
public:
    using Attribute = std::pair<const char*, std::string>;

    void Clear() {
        text_.clear();
        units_ = 0;
    }
    void Add(const char* entry, std::initializer_list<Attribute> attributes = {});
    // Nothing more is added: callers skip building the attributes of an entry.
    bool Full() const;
    const std::string& Contents() const { return text_; }

private:
    std::string text_;
    std::size_t units_ = 0;  // the text's length in UTF-16 units, kept as it grows
};

inline std::string Number(std::uint64_t value) { return std::to_string(value); }

}  // namespace xml
