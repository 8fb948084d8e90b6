// aapt's badging output as an APK from anywhere may make it: every reader on the raw bytes,
// and the same bytes as a label, written the way aapt writes it, read back whole.
#include <cstdint>
#include <string>
#include <string_view>

#include "apkinspect/BadgingOutput.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using fuzzsupport::Require;

bool IsKeyCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// aapt's quoting: '"', '\' and line feeds escaped with a backslash, the apostrophe left as is.
std::string AaptQuoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c == '\n' ? std::string("\\n") : std::string(1, c);
    }
    return out + "'";
}

// What aapt's own format cannot tell apart: an apostrophe, blanks, then a key and its '='
// inside a value reads as the value's end.
bool AmbiguousInAapt(std::string_view text) {
    for (std::size_t quote = text.find('\''); quote != std::string_view::npos; quote = text.find('\'', quote + 1)) {
        std::size_t at = quote + 1, blanks = 0;
        while (at < text.size() && text[at] == ' ') ++at, ++blanks;
        const std::size_t key = at;
        while (at < text.size() && IsKeyCharacter(text[at])) ++at;
        if (blanks > 0 && at > key && at < text.size() && text[at] == '=') return true;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view output = fuzzsupport::Text(data, size);
    for (const char* prefix : {"package:", "application:", "launchable-activity:", ""})
        for (const char* key : {"name=", "versionCode=", "versionName=", "label=", "icon=", "="})
            if (const auto value = apkinspect::FindBadgingValue(output, prefix, key))
                Require(value->size() <= size, "a value is never longer than the output");
    const apkinspect::BadgingIdentity identity = apkinspect::ReadBadgingIdentity(output);
    Require(!identity.versionCode || *identity.versionCode >= 0, "a version code is never negative");

    // A label holding anything, behind a package line with a version code and in front of an icon.
    const int code = static_cast<int>(size * 7919 % 2147483647);
    const std::string written = "package: name='com.example.fuzz' versionCode='" + std::to_string(code) +
                                "' versionName='1.0'\napplication: label=" + AaptQuoted(output) + " icon='res/a.png'\n";
    const apkinspect::BadgingIdentity read = apkinspect::ReadBadgingIdentity(written);
    Require(read.packageName == "com.example.fuzz", "the package line is read");
    Require(read.versionCode == code, "the version code reads back");
    if (!AmbiguousInAapt(output)) {
        Require(read.label == output, "a label reads back as written");
        Require(read.iconEntry == "res/a.png", "the key after a label is still found");
    }
    return 0;
}
