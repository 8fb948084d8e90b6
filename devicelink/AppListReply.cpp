#include "devicelink/AppListReply.h"

#include <algorithm>
#include <cstdint>

#include "platform/TextCodec.h"
#include "xml/Base64.h"

namespace devicelink {
namespace {

// A text of decimal digits only, within `limit`; none otherwise.
std::optional<std::uint64_t> DecimalOf(const std::string& text, std::uint64_t limit) {
    if (text.empty() || text.size() > 20) return std::nullopt;
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // Checks before multiplying, so value never passes the limit or wraps. With limit
        // 4294967295 and value 429496729, a digit 5 is accepted and a digit 6 is refused.
        if (value > (limit - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

bool LoadReply(xml::CXmlDoc& doc, const std::string& path) {
    if (!doc.LoadFile(path) || !doc.FindNext("appsList")) return false;
    doc.Enter();
    return true;
}

}  // namespace

std::uint32_t VersionCodeNumber(const std::string& text) {
    std::uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        // Capping at each digit keeps the product far below 64 bits: "99999999999" gives
        // 4294967295, and "12a" gives 12.
        value = std::min<std::uint64_t>(value * 10 + static_cast<std::uint64_t>(c - '0'), 0xFFFFFFFFull);
    }
    return static_cast<std::uint32_t>(value);
}

bool AppListReader::Open(const std::string& path) { return LoadReply(doc_, path); }

bool AppListReader::Next(AppEntry& entry) {
    while (doc_.FindNext("app")) {
        entry = AppEntry{};
        entry.packageName = doc_.GetAttribute("packageName");
        if (entry.packageName == kCompanionPackage) continue;
        entry.versionCode = doc_.GetAttribute("versionCode");
        entry.versionName = doc_.GetAttribute("versionName");
        entry.label = doc_.GetAttribute("label");
        entry.size = DecimalOf(doc_.GetAttribute("size"), UINT64_MAX).value_or(0);
        doc_.Enter();
        if (doc_.FindNext("icon")) {
            // Room for what the text can hold, but one byte more than an icon may have: a full
            // buffer means too big.
            const std::string text = doc_.GetRawContent();
            entry.icon.resize(std::min(text.size() / 4 * 3 + 3, kIconBufferBytes + 1));
            const std::size_t decoded = xml::DecodeBase64(text, entry.icon);
            entry.icon.resize(decoded > kIconBufferBytes ? 0 : decoded);
        }
        doc_.Leave();
        return true;
    }
    return false;
}

std::string SimpleListJson(const std::vector<std::pair<std::string, std::uint32_t>>& apps) {
    std::string json = "[";
    for (const auto& [name, version] : apps) {
        if (name == kCompanionPackage) continue;
        if (json.size() > 1) json += ",";
        json += "{\"packageName\":\"" + platform::JsonEscape(name) + "\",\"packageVersion\":" + std::to_string(version) + "}";
    }
    return json + "]";
}

std::optional<std::string> AppSimpleListJson(const std::string& path) {
    xml::CXmlDoc doc;
    if (!LoadReply(doc, path)) return std::nullopt;
    std::vector<std::pair<std::string, std::uint32_t>> apps;
    while (doc.FindNext("app"))
        apps.emplace_back(doc.GetAttribute("packageName"), static_cast<std::uint32_t>(DecimalOf(doc.GetAttribute("versionCode"), UINT32_MAX).value_or(0)));
    return SimpleListJson(apps);
}

}  // namespace devicelink
