#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "devicelink/AppListReply.h"
#include "devicelink/ZipParts.h"

namespace devicelink {
class ITabletRoute;
}

namespace apps {

// What a list row shows of an app beyond the package manager's facts: its label and its icon
// (the image file's bytes, empty for none).
struct AppLooks {
    std::string label, icon;
};

// The label and icon of an app whose APK is on the tablet, read as the APK inspector reads a
// local one (aapt badging, the icon entry it names; for an adaptive XML icon the largest raster
// icon of the same name) from a small zip of the few entries needed, fetched by byte ranges;
// the icon's bytes are inflated from its entry here. Nothing when the APK's parts cannot be
// read or aapt finds no label.
std::optional<AppLooks> ReadAppLooks(devicelink::ITabletRoute& route, const devicelink::AppEntry& entry);

// For an adaptive icon ("res/mipmap-anydpi-v26/ic_launcher.xml"), the raster icon of the same
// name in the densest folder among `names` (PNG or WebP); the entry itself when it is a raster.
std::string RasterIconEntry(const std::string& icon_entry, const std::vector<devicelink::ZipEntry>& directory);

// Labels and icons kept under a folder (DataDir/applooks), keyed by the APK's path, size and
// time: a second connection shows them at once, a changed app is read again. Bounded in size
// (the oldest go first); an entry that cannot be read is as good as none.
class CAppLooksCache {
public:
    static constexpr std::uint64_t kMaxBytes = 64ull << 20;
    static constexpr std::size_t kMaxLabelBytes = 1024;
    static constexpr std::size_t kMaxIconBytes = 2u << 20;

    explicit CAppLooksCache(std::string folder, std::uint64_t max_bytes = kMaxBytes)
        : folder_(std::move(folder)), max_bytes_(max_bytes) {}
    std::optional<AppLooks> Find(const devicelink::AppEntry& entry) const;
    void Keep(const devicelink::AppEntry& entry, const AppLooks& looks);

private:
    std::string KeyPath(const devicelink::AppEntry& entry) const;
    void Trim();

    std::string folder_;
    std::uint64_t max_bytes_;
};

}  // namespace apps
