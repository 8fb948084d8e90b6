#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>

namespace xml {

// The reader's diagnostic text: one empty element per event, attributes escaped, no line
// breaks; nothing is added once it is longer than 999 characters.
class XmlLoadLog {
public:
    using Attribute = std::pair<const char*, std::string>;

    void Clear() { text_.clear(); }
    void Add(const char* entry, std::initializer_list<Attribute> attributes = {});
    const std::string& Contents() const { return text_; }

private:
    std::string text_;
};

inline std::string Number(std::uint64_t value) { return std::to_string(value); }

}  // namespace xml
