// A settings file as anyone may have left it: every section and key it names is read, then a
// value is written and removed again; the value reads back, and nothing else read changes.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/ProfileFile.h"
#include "platform/TextCodec.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using fuzzsupport::Require;

constexpr std::size_t kBufferChars = 1 << 16;
constexpr std::size_t kMostProbes = 8;
constexpr const char* kUnset = "\x01unset";

const std::string& FilePath() {
    static const std::string path = fuzzsupport::ScratchPath("profile.ini");
    return path;
}

// The (section, key) pairs the file's lines name, roughly: enough to probe what it holds.
std::vector<std::pair<std::string, std::string>> NamedKeys(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> keys;
    std::string section;
    while (!text.empty() && keys.size() < kMostProbes) {
        const std::string_view line = platform::TrimWhiteSpace(platform::TakeLine(text));
        if (line.starts_with('[') && line.find(']') != std::string_view::npos) {
            section = std::string(platform::TrimWhiteSpace(line.substr(1, line.find(']') - 1)));
        } else if (const auto equals = line.find('='); equals != std::string_view::npos && !section.empty()) {
            keys.emplace_back(section, std::string(platform::TrimWhiteSpace(line.substr(0, equals))));
        }
    }
    return keys;
}

std::vector<std::string> Read(const std::vector<std::pair<std::string, std::string>>& keys) {
    std::vector<std::string> values;
    for (const auto& [section, key] : keys) values.push_back(platform::GetPrivateProfileString(section, key, kUnset, kBufferChars, FilePath()));
    return values;
}

// A value from the input that reads back as itself: one line, no blanks at its ends, not
// wrapped in a pair of quotes.
std::string ValueFrom(std::string_view text) {
    std::string value;
    for (const char c : text.substr(0, 64))
        if (c != '\r' && c != '\n' && c != '\0') value += c;
    // The blanks a settings file's values lose at their ends.
    const auto first = value.find_first_not_of(" \t\v\f");
    value = first == std::string::npos ? std::string() : value.substr(first, value.find_last_not_of(" \t\v\f") - first + 1);
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) value.front() = 'x';
    return value.empty() ? "x" : value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzzsupport::Text(data, size);
    fuzzsupport::WriteFile(FilePath(), text);
    std::vector<std::pair<std::string, std::string>> keys = NamedKeys(text);
    std::erase_if(keys, [](const auto& probe) { return platform::EqualsIgnoreAsciiCase(probe.first, "Fuzz"); });
    const std::vector<std::string> before = Read(keys);
    for (const auto& [section, key] : keys) platform::GetPrivateProfileInt(section, key, -1, FilePath());
    for (const auto& value : before) Require(value == kUnset || value.size() <= size, "a value comes from the file");

    const std::string value = ValueFrom(text);
    Require(platform::WritePrivateProfileString("Fuzz", "Key", value, FilePath()), "a plain value is written");
    Require(platform::GetPrivateProfileString("Fuzz", "Key", kUnset, kBufferChars, FilePath()) == value, "a written value reads back");
    Require(Read(keys) == before, "writing one key changes no other");
    Require(platform::WritePrivateProfileString("Fuzz", "Key", std::nullopt, FilePath()), "a key is removed");
    Require(platform::GetPrivateProfileString("Fuzz", "Key", kUnset, kBufferChars, FilePath()) == kUnset, "a removed key is gone");
    Require(Read(keys) == before, "removing one key changes no other");
    return 0;
}
