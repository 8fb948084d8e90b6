#include "common/DeviceFolderName.h"

#include "platform/TextCodec.h"

namespace common {
namespace {

constexpr std::string_view kBlanks = " \t";

bool IsUnsafe(unsigned char c) { return c < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ']' || c == '='; }

}  // namespace

std::string DeviceFolderName(std::string_view text) {
    std::string name = platform::DecodeUtf8Lenient(text);
    const auto first = name.find_first_not_of(kBlanks);
    name = first == std::string::npos ? std::string() : name.substr(first, name.find_last_not_of(kBlanks) - first + 1);
    for (char& c : name)
        if (IsUnsafe(static_cast<unsigned char>(c))) c = '_';
    if (name.size() > kMaxDeviceFolderNameBytes) {
        // name[cut] is the first byte dropped. With 22 three-byte characters (66 bytes), byte 64
        // is inside the last one, so cut moves to 63 and 21 remain.
        std::size_t cut = kMaxDeviceFolderNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        name.resize(cut);
        // The cut may leave a blank at the end.
        name.erase(name.find_last_not_of(kBlanks) + 1);
    }
    if (name == "." || name == "..") return "_";
    if (name.starts_with(';')) name.front() = '_';  // as a settings key it would read as a comment
    return name.empty() ? "Unknow" : name;
}

}  // namespace common
