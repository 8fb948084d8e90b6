#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "xml/XmlDoc.h"

namespace devicelink {

// The companion's own package: never listed, never reported to the store.
inline constexpr const char* kCompanionPackage = "com.diduvadu.socket";
// The largest icon taken from a reply; a bigger one is skipped, never cut.
inline constexpr std::size_t kIconBufferBytes = 2097152;

// One app of an "LGetAPKInfo" / "LGetAPKInfo_sys" reply.
struct AppEntry {
    std::string packageName;
    std::string versionCode;  // the attribute text
    std::string versionName;
    std::string label;
    std::uint64_t size = 0;
    std::vector<std::uint8_t> icon;  // decoded bytes; empty for none, an empty one or one too big
    // Known on the adb-only route: the APK files on the tablet (base first, then splits), their
    // sizes (0 where unknown) and the base file's time there (seconds since 1970).
    std::vector<std::string> apkPaths;
    std::vector<std::uint64_t> apkSizes;
    std::uint64_t baseSize = 0;
    std::int64_t modified = 0;
};

// The version code as a number (base 10, as far as digits go; 0 without any).
std::uint32_t VersionCodeNumber(const std::string& text);

// Walks the apps of a reply file in its order, the companion's package left out.
class AppListReader {
public:
    // False when the file is not read, not well-formed, or has no "appsList".
    bool Open(const std::string& path);
    // The next app, or false at the end.
    bool Next(AppEntry& entry);

private:
    xml::CXmlDoc doc_;
};

// The JSON array of the user apps in an "LGetAPPSimpleList" reply file:
// [{"packageName":"…","packageVersion":123},…]; names escaped, versions as decimal numbers
// (0 when the text is none). None when the file does not load, so a cut reply never tells
// the store that installed apps are missing.
std::optional<std::string> AppSimpleListJson(const std::string& path);
// The same array from (package, version code) pairs.
std::string SimpleListJson(const std::vector<std::pair<std::string, std::uint32_t>>& apps);

}  // namespace devicelink
