/*
 * Turns a download URL into a local file name made from its cleaned last path segment, and derives
 * a hash tag that can be put into that name. The result depends on the arguments alone; nothing
 * looks at the disk, so whether a name is already held is for the caller to find out.
 */
#include "download/DownloadTask.h"

#include <cstdio>

#include "platform/TextCodec.h"

namespace download {

std::string DownloadFileName(std::string_view url) {
    url = url.substr(0, url.find_first_of("?#"));
    // With no "/" in the text, rfind gives npos and npos + 1 wraps to 0, so the whole text is the
    // segment.
    std::string name = platform::DecodeUtf8Lenient(url.substr(url.rfind('/') + 1));
    for (char& c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || c == '\\' || c == '/') c = '_';
    }
    if (name.size() > kMaxDownloadNameBytes) {
        std::size_t cut = kMaxDownloadNameBytes;
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
        name.resize(cut);
    }
    if (name.empty() || name == "." || name == "..") return kPlainDownloadName;
    return name;
}

std::string UrlTag(std::string_view url) {
    std::uint64_t hash = 0xcbf29ce484222325ull;
    for (const char c : url) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 0x100000001b3ull;
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
    return text;
}

std::string TaggedFileName(std::string_view name, std::string_view url) {
    const auto dot = name.rfind('.');
    // A leading dot starts no extension: ".apk" becomes ".apk-<tag>", while "a.tar.gz" becomes
    // "a.tar-<tag>.gz".
    const bool has_extension = dot != std::string_view::npos && dot > 0;
    const std::string_view stem = has_extension ? name.substr(0, dot) : name;
    const std::string_view extension = has_extension ? name.substr(dot) : std::string_view();
    return std::string(stem) + "-" + UrlTag(url) + std::string(extension);
}

}  // namespace download
