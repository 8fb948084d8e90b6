/*
 * Parses the text header of a sample image strictly: a first line that must match the magic, then
 * key=value lines up to a blank line, where one bad line or unknown key rejects the whole image.
 */
#include "tools/flashplugin/SampleImage.h"

#include <charconv>
#include <fstream>
#include <sstream>

namespace flashplugin {
namespace {

constexpr std::size_t kHeaderLimit = 4096;

// The whole text must be a decimal int: "37" passes, while "", "+37", "37 " and an overflowing
// number give nothing.
std::optional<int> Number(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

}  // namespace

std::optional<SampleImage> ReadSampleImage(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::string header(kHeaderLimit, '\0');
    file.read(header.data(), static_cast<std::streamsize>(header.size()));
    // A file that can't be opened yields zero bytes, so the magic comparison below rejects it.
    header.resize(static_cast<std::size_t>(file.gcount()));
    std::istringstream lines(header);
    std::string line;
    if (!std::getline(lines, line) || line != kSampleImageMagic) return std::nullopt;
    SampleImage image;
    while (std::getline(lines, line) && !line.empty()) {
        const auto equals = line.find('=');
        if (equals == std::string::npos) return std::nullopt;
        const std::string key = line.substr(0, equals), value = line.substr(equals + 1);
        if (key == "progress") {
            std::istringstream items(value);
            // "10,37," gives 10 and 37, but "10,,37" fails on its empty item; a second progress
            // line appends.
            for (std::string item; std::getline(items, item, ',');) {
                const auto percent = Number(item);
                if (!percent || *percent < 0 || *percent > 100) return std::nullopt;
                image.progress.push_back(*percent);
            }
        } else if (key == "step_ms") {
            const auto ms = Number(value);
            if (!ms || *ms < 0) return std::nullopt;
            image.stepMs = *ms;
        } else if (key == "fail_after") {
            image.failAfter = Number(value);
            if (!image.failAfter) return std::nullopt;
        } else if (key == "format") {
            image.askFormat = value == "ask";
        } else {
            return std::nullopt;
        }
    }
    // Still reachable with a progress line present, since "progress=" yields no items.
    if (image.progress.empty()) return std::nullopt;
    return image;
}

}  // namespace flashplugin
