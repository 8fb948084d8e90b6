/*
 * Checks a package name in one pass, remembering only whether the next character must open a new
 * part.
 */
#include "devicelink/PackageName.h"

namespace devicelink {
namespace {

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsValidPackageName(std::string_view name) {
    if (name.empty() || name.size() > kMaxPackageNameLength) return false;
    bool part_start = true;
    for (const char c : name) {
        if (part_start) {
            // A '.' is no letter, so a leading dot and the second dot of "a..b" both fail here.
            if (!IsLetter(c)) return false;
            part_start = false;
        } else if (c == '.') {
            part_start = true;
        } else if (!IsLetter(c) && !IsDigit(c) && c != '_') {
            return false;
        }
    }
    return !part_start;  // no empty last part
}

}  // namespace devicelink
