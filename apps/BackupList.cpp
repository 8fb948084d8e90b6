/*
 * Reads the text output of two commands, a directory listing and an adb pull, and keeps only what
 * matches the expected form.
 */
#include "apps/BackupList.h"

#include "common/PathComponent.h"
#include "platform/TextCodec.h"

namespace apps {
bool HasApkExtension(std::string_view name) {
    if (name.size() < 4) return false;
    const std::string_view end = name.substr(name.size() - 4);
    // Setting bit 0x20 turns an ASCII capital into its small letter: 'K' (0x4B) becomes 'k'
    // (0x6B).
    return end[0] == '.' && (end[1] | 0x20) == 'a' && (end[2] | 0x20) == 'p' && (end[3] | 0x20) == 'k';
}

std::vector<std::string> BackupNamesFromListing(std::string_view output) {
    std::vector<std::string> names;
    std::string_view rest = platform::TrimWhiteSpace(output);
    while (!rest.empty()) {
        const std::string_view name = platform::TrimWhiteSpace(platform::TakeLine(rest));
        if (common::IsSinglePathComponent(name) && HasApkExtension(name)) names.emplace_back(name);
    }
    return names;
}

std::optional<std::uint64_t> PulledBytes(std::string_view output) {
    for (std::string_view rest = output; !rest.empty();) {
        const std::string_view line = platform::TakeLine(rest);
        if (line.find(": 1 file pulled") == std::string_view::npos) continue;
        // The last bracket is taken because the path earlier in the line may contain one too.
        // "(5242880 bytes in 0.4s)" gives 5242880.
        const auto open = line.rfind('(');
        const auto unit = line.find(" bytes in ", open == std::string_view::npos ? line.size() : open);
        if (open == std::string_view::npos || unit == std::string_view::npos || unit == open + 1) return std::nullopt;
        std::uint64_t bytes = 0;
        for (const char c : line.substr(open + 1, unit - open - 1)) {
            // Tested before multiplying, so the sum cannot wrap around; a number too large gives
            // no result.
            if (c < '0' || c > '9' || bytes > (UINT64_MAX - 9) / 10) return std::nullopt;
            bytes = bytes * 10 + static_cast<std::uint64_t>(c - '0');
        }
        return bytes;
    }
    return std::nullopt;
}

}  // namespace apps
