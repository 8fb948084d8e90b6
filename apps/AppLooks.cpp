#include "apps/AppLooks.h"

#include <algorithm>
#include <climits>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <memory>
#include <vector>

#include "apkinspect/BinaryManifest.h"
#include "apkinspect/ResourceChunks.h"
#include "apkinspect/ResourceTable.h"
#include "common/AppValues.h"
#include "devicelink/TabletRoute.h"
#include "platform/FileIo.h"

namespace apps {
namespace {

namespace fs = std::filesystem;

// Densest first; a folder without a density comes last.
constexpr std::array<const char*, 6> kDensities = {"xxxhdpi", "xxhdpi", "xhdpi", "hdpi", "mdpi", "ldpi"};

// The lower the rank, the denser the folder. The leading dash keeps "hdpi" from matching inside
// "xhdpi": "res/mipmap-xxhdpi-v4" gives 1, and a plain "res/drawable" gives 6.
int DensityRank(const std::string& folder) {
    for (std::size_t i = 0; i < kDensities.size(); ++i)
        if (folder.find(std::string("-") + kDensities[i]) != std::string::npos) return static_cast<int>(i);
    return static_cast<int>(kDensities.size());
}

// Cuts at the first dot of the file name, so "res/drawable/ic.9.png" gives "ic". Without a slash,
// rfind returns npos, and adding 1 wraps to 0, which keeps the whole string.
std::string Stem(const std::string& entry) {
    const std::string file = entry.substr(entry.rfind('/') + 1);
    return file.substr(0, file.find('.'));
}

bool IsRaster(const std::string& entry) { return entry.ends_with(".png") || entry.ends_with(".webp") || entry.ends_with(".jpg"); }

// What an APK of the set says of the app's looks: its manifest's (a split's says nothing) and
// its resource table's text values (none without a table).
struct ApkResources {
    std::optional<apkinspect::ManifestLooks> manifest;
    std::vector<apkinspect::ResourceValue> values;
};

// One APK of the set on the tablet, read by ranges; what was read once is not read again (the
// icon mostly lies beside the manifest and the resource table).
class RemoteApk {
public:
    RemoteApk(devicelink::ITabletRoute& route, std::string path, std::uint64_t size)
        : path_(std::move(path)), size_(size), read_(devicelink::RememberingReads([&route, this](std::uint64_t offset, std::uint64_t length) {
              return route.ReadFileRange(path_, offset, length);
          })) {}
    RemoteApk(RemoteApk&&) = delete;  // the reader holds `this`

    std::string Name() const { return path_.substr(path_.rfind('/') + 1); }
    // Its central directory, read once; none when it cannot be read.
    const std::optional<std::vector<devicelink::ZipEntry>>& Directory() {
        if (!directory_read_) {
            directory_read_ = true;
            if (size_ > 0) directory_ = devicelink::FetchZipDirectory(read_, size_);
        }
        return directory_;
    }
    bool Has(const std::string& name) {
        const auto& directory = Directory();
        return directory && devicelink::FindEntry(*directory, name);
    }
    // The manifest and the resource table, inflated and read here; nothing when one that is
    // there cannot be read.
    std::optional<ApkResources> Resources() {
        const auto records = Records({"AndroidManifest.xml", "resources.arsc"});
        if (!records) return std::nullopt;
        ApkResources resources;
        for (const auto& [entry, record] : *records) {
            const auto data = devicelink::EntryData(entry, record, devicelink::kMaxApkPartBytes);
            if (!data) return std::nullopt;
            if (entry.name == "AndroidManifest.xml") {
                if (!(resources.manifest = apkinspect::ReadManifestLooks(*data))) return std::nullopt;
            } else if (auto values = apkinspect::ReadResourceTable(*data)) {
                resources.values = std::move(*values);
            } else {
                return std::nullopt;
            }
        }
        return resources;
    }
    std::optional<devicelink::ZipParts> Records(const std::vector<std::string>& names) {
        if (!Directory()) return std::nullopt;
        return devicelink::FetchLocalRecords(read_, size_, *directory_, names);
    }

private:
    std::string path_;
    std::uint64_t size_;
    devicelink::RangeReader read_;
    bool directory_read_ = false;
    std::optional<std::vector<devicelink::ZipEntry>> directory_;
};

// The reading with this entry's bytes as its icon, inflated here: no archiver process, no file.
LooksReading WithIcon(RemoteApk& apk, const std::string& entry, LooksReading reading) {
    const auto records = apk.Records({entry});
    const auto icon = records && records->size() == 1 ? devicelink::EntryData(records->front().first, records->front().second, CAppLooksCache::kMaxIconBytes)
                                                      : std::nullopt;
    if (icon) reading.looks.icon = *icon;
    else reading.whole = false;
    return reading;
}

}  // namespace

// Returns an empty string when an XML icon has no raster of the same stem under res/. With
// "ic_launcher" in mdpi (rank 4) and xxhdpi (rank 1), the xxhdpi entry wins; on equal ranks the
// first in the directory stays, as the comparison is strict.
std::string RasterIconEntry(const std::string& icon_entry, const std::vector<devicelink::ZipEntry>& directory) {
    if (!icon_entry.ends_with(".xml")) return icon_entry;
    const std::string stem = Stem(icon_entry);
    std::string best;
    int best_rank = INT32_MAX;
    for (const auto& entry : directory) {
        const std::string& name = entry.name;
        if (!name.starts_with("res/") || Stem(name) != stem || !(name.ends_with(".png") || name.ends_with(".webp"))) continue;
        const int rank = DensityRank(name.substr(0, name.rfind('/')));
        if (rank < best_rank) {
            best_rank = rank;
            best = name;
        }
    }
    return best;
}

LooksReading ReadAppLooks(devicelink::ITabletRoute& route, const devicelink::AppEntry& entry, const std::string& locale) {
    LooksReading reading;
    if (entry.apkPaths.empty() || entry.baseSize == 0) return reading;
    RemoteApk base(route, entry.apkPaths.front(), entry.baseSize);
    const auto identity = base.Resources();
    if (!identity || !identity->manifest) return reading;
    reading.whole = true;
    const apkinspect::ManifestLooks& manifest = *identity->manifest;
    const std::string label_id = manifest.label.resource ? apkinspect::ResourceIdText(manifest.label.resource) : std::string();
    reading.looks.label = label_id.empty() ? manifest.label.text : apkinspect::LabelValueForLocale(identity->values, label_id, locale);

    // The splits of the set, opened when needed: a language's strings, the densities' icons.
    std::deque<RemoteApk> splits;
    for (std::size_t i = 1; i < entry.apkPaths.size(); ++i)
        splits.emplace_back(route, entry.apkPaths[i], i < entry.apkSizes.size() ? entry.apkSizes[i] : 0);
    const std::string language = locale.substr(0, locale.find('-'));
    for (auto& split : splits) {
        if (language.empty() || label_id.empty() || split.Name() != "split_config." + language + ".apk") continue;
        const auto strings = split.Resources();
        if (!strings) {
            reading.whole = false;
            continue;
        }
        if (const std::string text = apkinspect::ValueForLocale(strings->values, label_id, locale); !text.empty()) reading.looks.label = text;
    }

    const std::string named_id = manifest.icon.resource ? apkinspect::ResourceIdText(manifest.icon.resource) : std::string();
    const std::string named = named_id.empty() ? manifest.icon.text : apkinspect::ValueAtDefaultDensity(identity->values, named_id);
    if (named.empty()) return reading;
    // A raster as named, else the densest raster of the same resource: in the base's table,
    // then in each density split's own.
    std::string icon_id;
    std::string raster = IsRaster(named) ? named : std::string();
    if (raster.empty()) {
        icon_id = named_id;
        raster = apkinspect::DensestRaster(identity->values, icon_id);
        if (raster.empty()) raster = RasterIconEntry(named, *base.Directory());
    }
    if (base.Has(raster)) return WithIcon(base, raster, reading);
    for (auto& split : splits) {
        if (split.Name().find("dpi") == std::string::npos) continue;
        if (icon_id.empty()) {  // a raster the base names but does not hold
            if (split.Has(raster)) return WithIcon(split, raster, reading);
            continue;
        }
        const auto table = split.Resources();
        if (!table) {
            reading.whole = false;
            continue;
        }
        const std::string in_split = apkinspect::DensestRaster(table->values, icon_id);
        if (!in_split.empty() && split.Has(in_split)) return WithIcon(split, in_split, reading);
    }
    return reading;
}

std::string CAppLooksCache::KeyPath(const devicelink::AppEntry& entry) const {
    const std::string base = entry.apkPaths.empty() ? std::string() : entry.apkPaths.front();
    // The line breaks keep the fields apart: without them, size 12 with time 3 and size 1 with
    // time 23 would both end in "123". A changed size or time leads to a new name, and the old
    // files stay until Trim removes them.
    const std::string key = base + "\n" + std::to_string(entry.baseSize) + "\n" + std::to_string(entry.modified);
    std::uint64_t hash = 1469598103934665603ull;
    // The cast keeps bytes above 127 from being sign-extended, which would flip the upper bits of
    // the hash.
    for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char name[20];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return folder_ + "/" + name;
}

// The label file holds "=" and the label (which may be empty: the APK has none), so that an
// empty or cut file is told from a kept empty label.
std::optional<AppLooks> CAppLooksCache::Find(const devicelink::AppEntry& entry) const {
    if (entry.apkPaths.empty()) return std::nullopt;
    const std::string path = KeyPath(entry);
    std::error_code error;
    if (fs::file_size(path + ".label", error) > kMaxLabelBytes + 1 || error) return std::nullopt;
    if (fs::exists(path + ".icon", error) && fs::file_size(path + ".icon", error) > kMaxIconBytes) return std::nullopt;
    const auto label = platform::ReadWholeFile(path + ".label");
    if (!label || !label->starts_with('=')) return std::nullopt;
    return AppLooks{label->substr(1), platform::ReadWholeFile(path + ".icon").value_or("")};
}

void CAppLooksCache::Keep(const devicelink::AppEntry& entry, const AppLooks& looks) {
    if (entry.apkPaths.empty() || looks.label.size() > kMaxLabelBytes || looks.icon.size() > kMaxIconBytes) return;
    std::error_code error;
    fs::create_directories(folder_, error);
    const std::string path = KeyPath(entry);
    // The icon first: a label alone is never taken for an entry whose icon is still missing.
    if (!looks.icon.empty() && !platform::WriteFileAtomically(path + ".icon", looks.icon)) return;
    if (!platform::WriteFileAtomically(path + ".label", "=" + looks.label)) return;
    fs::remove(path + ".tries", error);
    Trim();
}

bool CAppLooksCache::KeepReading(const devicelink::AppEntry& entry, const LooksReading& reading) {
    if (entry.apkPaths.empty()) return false;
    if (!reading.whole) {
        const std::string tries_path = KeyPath(entry) + ".tries";
        const int tries = std::atoi(platform::ReadWholeFile(tries_path).value_or("0").c_str()) + 1;
        if (tries < kMaxTries) {
            std::error_code error;
            fs::create_directories(folder_, error);
            platform::WriteFileAtomically(tries_path, std::to_string(tries));
            return false;
        }
    }
    Keep(entry, reading.looks);
    return true;
}

void CAppLooksCache::Trim() {
    struct File {
        fs::path path;
        fs::file_time_type time;
        std::uint64_t size;
    };
    std::vector<File> files;
    std::uint64_t total = 0;
    std::error_code error;
    for (const auto& item : fs::directory_iterator(folder_, error)) {
        if (!item.is_regular_file(error)) continue;
        const std::uint64_t size = item.file_size(error);
        files.push_back({item.path(), item.last_write_time(error), size});
        total += size;
    }
    if (total <= max_bytes_) return;
    std::sort(files.begin(), files.end(), [](const File& a, const File& b) { return a.time < b.time; });
    for (const File& file : files) {
        // Goes down to three quarters of the limit, not just below it, so that the next few
        // entries do not each cause another pass. With the default of 64 MiB, removal stops at 48
        // MiB or less.
        if (total <= max_bytes_ * 3 / 4) break;
        fs::remove(file.path, error);
        total -= file.size;
    }
}

}  // namespace apps
