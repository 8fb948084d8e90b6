#include "common/EnvironmentPath.h"

#include "platform/Diagnostics.h"
#include "platform/TextCodec.h"
#include "platform/UserEnvironment.h"

namespace common {
namespace {

// Room the user path had when it was read from the environment.
constexpr std::size_t kPathBufferChars = 1024;
constexpr std::string_view kBlanks = " \t\r\n\v\f";

// One pass from left to right without overlap; text formed by a replacement is not looked at.
std::string ReplaceAll(std::string_view text, std::string_view what, std::string_view with) {
    if (what.empty()) return std::string(text);
    std::string out;
    for (std::size_t pos = 0;;) {
        const auto at = text.find(what, pos);
        out.append(text.substr(pos, at == std::string_view::npos ? std::string_view::npos : at - pos));
        if (at == std::string_view::npos) return out;
        out.append(with);
        pos = at + what.size();
    }
}

}  // namespace

std::string EditUserPath(std::string_view path, std::string_view dir) {
    const std::string reference = std::string("${") + kProgramDirEntry + "}";
    std::string edited = ReplaceAll(ReplaceAll(ReplaceAll(path, dir, ""), reference, ""), "::", ":");
    const auto first = edited.find_first_not_of(kBlanks);
    edited = first == std::string::npos ? std::string() : edited.substr(first, edited.find_last_not_of(kBlanks) - first + 1);
    if (!edited.empty() && edited.back() != ':') edited += ':';
    return edited + reference;
}

void SetEnvironmentPathIn(const std::string& environment_file, const std::string& dir) {
    using Kind = platform::UserEnvironmentKey::ValueKind;
    // ':' separates PATH elements: such a folder would put its pieces, relative ones among
    // them, on the PATH of every later login.
    if (dir.find(':') != std::string::npos) {
        platform::OutputDebugString("The program folder holds ':' and is not added to the user path: " + dir + "\n");
        return;
    }
    auto key = platform::UserEnvironmentKey::Open(environment_file);
    if (!key) return;
    const std::string path = std::string(platform::Utf16Prefix(key->QueryValue("path").value_or(""), kPathBufferChars - 1));
    key->SetValue(kProgramDirEntry, dir, Kind::Literal);
    key->SetValue("path", EditUserPath(path, dir), Kind::Expandable);
    key->Close();
}

void SetEnvironmentPath(const std::string& dir) {
    // Sessions read the file when they start; there is no one to tell now.
    if (const auto file = platform::UserEnvironmentKey::DefaultFilePath()) SetEnvironmentPathIn(*file, dir);
}

}  // namespace common
