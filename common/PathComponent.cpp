#include "common/PathComponent.h"

namespace common {

bool IsSinglePathComponent(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (const char c : name) {
        // Without the cast, UTF-8 bytes could be negative and fail the 0x20 test.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '/' || byte < 0x20 || byte == 0x7F) return false;
    }
    return true;
}

}  // namespace common
