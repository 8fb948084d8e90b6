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

// What reading an app's looks from its APKs gave: the label a tablet of `locale` shows and
// the icon (either empty where the set has none); `whole` when every part that is there was
// read, false after a read that failed (worth another try at the next connection).
struct LooksReading {
    AppLooks looks;
    bool whole = false;
};

// The label and icon of an app whose APKs are on the tablet, read by byte ranges: the base's
// compiled manifest and resource table, inflated and read in the process, give the label for
// the locale and the icon aapt would name; when that is no raster (an adaptive XML icon) or is
// not in the base, the icon is found through the resource tables as the densest raster of the
// same resource, in the base or in the density splits the tablet holds; a label missing for
// the locale is looked for in its language split. No tool runs and no file is written.
LooksReading ReadAppLooks(devicelink::ITabletRoute& route, const devicelink::AppEntry& entry, const std::string& locale);

// For an adaptive icon ("res/mipmap-anydpi-v26/ic_launcher.xml") whose resource table gives no
// raster, the raster icon of the same name in the densest folder among `names` (PNG or WebP);
// the entry itself when it is a raster.
std::string RasterIconEntry(const std::string& icon_entry, const std::vector<devicelink::ZipEntry>& directory);

// Labels and icons kept under a folder (DataDir/applooks), keyed by the APK's path, size and
// time: a second connection shows them at once, a changed app is read again. Bounded in size
// (the oldest go first); an entry that cannot be read is as good as none. Looks without a label
// or an icon are kept too (the APK has none); looks read only in part are not, until the
// same APK has failed kMaxTries times.
class CAppLooksCache {
public:
    static constexpr std::uint64_t kMaxBytes = 64ull << 20;
    static constexpr std::size_t kMaxLabelBytes = 1024;
    static constexpr std::size_t kMaxIconBytes = devicelink::kMaxApkIconBytes;
    static constexpr int kMaxTries = 3;

    explicit CAppLooksCache(std::string folder, std::uint64_t max_bytes = kMaxBytes)
        : folder_(std::move(folder)), max_bytes_(max_bytes) {}
    std::optional<AppLooks> Find(const devicelink::AppEntry& entry) const;
    void Keep(const devicelink::AppEntry& entry, const AppLooks& looks);
    // Keeps what a reading gave when it was whole, or when this APK has now failed kMaxTries
    // times; true when kept.
    bool KeepReading(const devicelink::AppEntry& entry, const LooksReading& reading);

private:
    std::string KeyPath(const devicelink::AppEntry& entry) const;
    void Trim();

    std::string folder_;
    std::uint64_t max_bytes_;
};

}  // namespace apps
