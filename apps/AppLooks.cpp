#include "apps/AppLooks.h"

#include <algorithm>
#include <climits>
#include <array>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "apkinspect/BadgingOutput.h"
#include "apkinspect/DumpApk.h"
#include "common/AppValues.h"
#include "devicelink/TabletRoute.h"
#include "platform/FileIo.h"

namespace apps {
namespace {

namespace fs = std::filesystem;

// Densest first; a folder without a density comes last.
constexpr std::array<const char*, 6> kDensities = {"xxxhdpi", "xxhdpi", "xhdpi", "hdpi", "mdpi", "ldpi"};

int DensityRank(const std::string& folder) {
    for (std::size_t i = 0; i < kDensities.size(); ++i)
        if (folder.find(std::string("-") + kDensities[i]) != std::string::npos) return static_cast<int>(i);
    return static_cast<int>(kDensities.size());
}

std::string Stem(const std::string& entry) {
    const std::string file = entry.substr(entry.rfind('/') + 1);
    return file.substr(0, file.find('.'));
}

// A private file under TempDir holding `bytes`, removed with this object; read at once, so
// never synced.
class TempZip {
public:
    explicit TempZip(const std::string& bytes) {
        const std::string name = platform::CreateUniqueFile(common::App().TempDir, "looks");
        if (name.empty()) return;
        const platform::UniqueFd file = platform::OpenOwnRegularFile(name, platform::OwnFileMode::kReadWriteCreate);
        if (file.Valid() && platform::WriteAll(file.Get(), bytes)) path_ = name;
        else platform::RemoveFile(name);
    }
    ~TempZip() {
        std::error_code error;
        if (!path_.empty()) fs::remove(path_, error);
    }
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace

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

std::optional<AppLooks> ReadAppLooks(devicelink::ITabletRoute& route, const devicelink::AppEntry& entry) {
    if (entry.apkPaths.empty() || entry.baseSize == 0) return std::nullopt;
    const std::string& base = entry.apkPaths.front();
    // The icon mostly lies beside the manifest and the resource table: read with them, once.
    const devicelink::RangeReader read =
        devicelink::RememberingReads([&](std::uint64_t offset, std::uint64_t length) { return route.ReadFileRange(base, offset, length); });
    const auto directory = devicelink::FetchZipDirectory(read, entry.baseSize);
    if (!directory) return std::nullopt;
    const auto identity = devicelink::FetchZipEntries(read, entry.baseSize, *directory, {"AndroidManifest.xml", "resources.arsc"});
    if (!identity) return std::nullopt;
    const TempZip identity_zip(*identity);
    if (identity_zip.Path().empty()) return std::nullopt;
    apkinspect::CDumpApk dump;
    dump.apkPath = identity_zip.Path();
    const auto badging = dump.RunBadging(apkinspect::CDumpApk::kInspectTimeoutMs);
    if (!badging) return std::nullopt;
    AppLooks looks;
    looks.label = apkinspect::FindBadgingValue(*badging, "application:", "label=").value_or("");
    if (looks.label.empty()) return std::nullopt;
    const std::string icon_entry = RasterIconEntry(apkinspect::FindBadgingValue(*badging, "application:", "icon=").value_or(""), *directory);
    if (icon_entry.empty()) return looks;
    // The icon's bytes come out of its record here: no archiver process, no file.
    const auto icon = devicelink::FetchLocalRecords(read, entry.baseSize, *directory, {icon_entry});
    if (icon && icon->size() == 1)
        looks.icon = devicelink::EntryData(icon->front().first, icon->front().second, CAppLooksCache::kMaxIconBytes).value_or("");
    return looks;
}

std::string CAppLooksCache::KeyPath(const devicelink::AppEntry& entry) const {
    const std::string base = entry.apkPaths.empty() ? std::string() : entry.apkPaths.front();
    const std::string key = base + "\n" + std::to_string(entry.baseSize) + "\n" + std::to_string(entry.modified);
    std::uint64_t hash = 1469598103934665603ull;
    for (const char c : key) hash = (hash ^ static_cast<unsigned char>(c)) * 1099511628211ull;
    char name[20];
    std::snprintf(name, sizeof name, "%016llx", static_cast<unsigned long long>(hash));
    return folder_ + "/" + name;
}

std::optional<AppLooks> CAppLooksCache::Find(const devicelink::AppEntry& entry) const {
    if (entry.apkPaths.empty()) return std::nullopt;
    const std::string path = KeyPath(entry);
    std::error_code error;
    if (fs::file_size(path + ".label", error) > kMaxLabelBytes || error) return std::nullopt;
    if (fs::exists(path + ".icon", error) && fs::file_size(path + ".icon", error) > kMaxIconBytes) return std::nullopt;
    const auto label = platform::ReadWholeFile(path + ".label");
    if (!label || label->empty()) return std::nullopt;
    return AppLooks{*label, platform::ReadWholeFile(path + ".icon").value_or("")};
}

void CAppLooksCache::Keep(const devicelink::AppEntry& entry, const AppLooks& looks) {
    if (entry.apkPaths.empty() || looks.label.empty() || looks.label.size() > kMaxLabelBytes || looks.icon.size() > kMaxIconBytes) return;
    std::error_code error;
    fs::create_directories(folder_, error);
    const std::string path = KeyPath(entry);
    // The icon first: a label alone is never taken for an entry whose icon is still missing.
    if (!looks.icon.empty() && !platform::WriteFileAtomically(path + ".icon", looks.icon)) return;
    if (!platform::WriteFileAtomically(path + ".label", looks.label)) return;
    Trim();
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
        if (total <= max_bytes_ * 3 / 4) break;
        fs::remove(file.path, error);
        total -= file.size;
    }
}

}  // namespace apps
