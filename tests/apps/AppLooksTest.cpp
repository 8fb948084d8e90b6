#include "apps/AppLooks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "apkinspect/DumpApk.h"
#include "devicelink/TabletRoute.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/TempFolder.h"

namespace {

devicelink::AppEntry Entry(const std::string& path, std::uint64_t size, std::int64_t modified) {
    devicelink::AppEntry entry;
    entry.apkPaths = {path};
    entry.baseSize = size;
    entry.modified = modified;
    return entry;
}

std::vector<devicelink::ZipEntry> Directory(const std::vector<std::string>& names) {
    std::vector<devicelink::ZipEntry> entries;
    for (const auto& name : names) entries.push_back({name, 0, 0, 0, 0, 0, {}});
    return entries;
}

// A tablet whose files are the PC's: only ranges are read.
class LocalFilesRoute final : public devicelink::ITabletRoute {
public:
    int GetDeviceInfo(devicelink::DeviceDetails&) override { return 0; }
    int GetStorageInfo(devicelink::StorageFigures&) override { return 0; }
    bool ListApps(bool, const std::function<bool(devicelink::AppEntry&&)>&) override { return false; }
    std::optional<std::string> SimpleAppList() override { return std::nullopt; }
    std::optional<std::string> ReadFileRange(const std::string& path, std::uint64_t offset, std::uint64_t length) override {
        const std::string file = testsupport::ReadFile(path);
        if (offset > file.size() || length > file.size() - offset) return std::nullopt;
        return file.substr(offset, length);
    }
    bool ViaCompanion() const override { return false; }
};

// Every test APK read by ranges gives the label aapt reads from the whole file and the very
// bytes of the icon entry it names (the densest raster for an adaptive one), as 7z takes them
// out: stored, deflated, PNG and WebP icons, and none.
TEST(AppLooksTest, EveryTestApkShowsWhatTheWholeApkSays) {
    testsupport::ProgramFolder program;
    program.Install("aapt", "/usr/bin/aapt");
    program.Install("7z", "/usr/bin/7z");
    LocalFilesRoute route;
    int compared = 0;
    for (const std::string& folder : {std::string(TEST_APK_DIR), std::string(TEST_APK_DIR) + "/modern"}) {
        for (const auto& item : std::filesystem::directory_iterator(folder)) {
            const std::string path = item.path();
            if (item.path().extension() != ".apk" || item.path().filename().string().starts_with("split_")) continue;
            apkinspect::CDumpApk whole;
            whole.apkPath = path;
            const bool inspected = whole.Inspect();
            const auto looks = apps::ReadAppLooks(route, Entry(path, std::filesystem::file_size(path), 1));
            if (whole.label.empty()) {
                EXPECT_FALSE(looks) << path;
                continue;
            }
            ASSERT_TRUE(looks) << path;
            EXPECT_EQ(looks->label, whole.label) << path;
            const std::string icon = inspected ? testsupport::ReadFile(whole.iconFile) : std::string();
            EXPECT_TRUE(looks->icon == icon) << path << ": " << looks->icon.size() << " bytes, whole APK " << icon.size();
            ++compared;
        }
    }
    EXPECT_GE(compared, 40);
}

TEST(AppLooksTest, TheRasterIconOfAnAdaptiveOne) {
    const auto directory = Directory({"res/mipmap-anydpi-v26/ic_launcher.xml", "res/mipmap-hdpi-v4/ic_launcher.png",
                                      "res/mipmap-xxhdpi-v4/ic_launcher.webp", "res/mipmap-xxxhdpi-v4/ic_launcher_round.png",
                                      "res/drawable/ic_launcher_foreground.xml", "assets/ic_launcher.png"});
    struct Case {
        const char* named;
        const char* taken;
    } cases[] = {
        {"res/mipmap-anydpi-v26/ic_launcher.xml", "res/mipmap-xxhdpi-v4/ic_launcher.webp"},  // densest of the same name
        {"res/mipmap-hdpi-v4/ic_launcher.png", "res/mipmap-hdpi-v4/ic_launcher.png"},       // a raster as it is
        {"res/drawable/other.xml", ""},                                                     // no raster of that name
    };
    for (const auto& c : cases) EXPECT_EQ(apps::RasterIconEntry(c.named, directory), c.taken) << c.named;
}

TEST(AppLooksTest, TheCacheKeysByPathSizeAndTime) {
    testsupport::TempFolder folder;
    apps::CAppLooksCache cache(folder / "looks");
    const auto entry = Entry("/data/app/~~a==/x-b==/base.apk", 1000, 1700000000);
    EXPECT_FALSE(cache.Find(entry));
    cache.Keep(entry, {"Notes", "PNGDATA"});
    const auto found = cache.Find(entry);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->label, "Notes");
    EXPECT_EQ(found->icon, "PNGDATA");
    EXPECT_FALSE(cache.Find(Entry("/data/app/~~a==/x-b==/base.apk", 1001, 1700000000)));  // changed size
    EXPECT_FALSE(cache.Find(Entry("/data/app/~~a==/x-b==/base.apk", 1000, 1700000061)));  // changed time
    // Without an icon, the label alone.
    const auto plain = Entry("/system/app/Clock/Clock.apk", 5, 6);
    cache.Keep(plain, {"时钟", ""});
    EXPECT_EQ(cache.Find(plain)->icon, "");
}

TEST(AppLooksTest, TheCacheSurvivesBadEntriesAndStaysWithinItsBound) {
    testsupport::TempFolder folder;
    const std::string dir = folder / "looks";
    apps::CAppLooksCache cache(dir, 10000);
    const auto entry = Entry("/a.apk", 1, 1);
    cache.Keep(entry, {"A", std::string(100, 'i')});
    // Each entry's files spoilt in turn: an empty label, an oversized one.
    for (const auto& item : std::filesystem::directory_iterator(dir))
        if (item.path().extension() == ".label") testsupport::WriteFile(item.path(), "");
    EXPECT_FALSE(cache.Find(entry));
    for (const auto& item : std::filesystem::directory_iterator(dir))
        if (item.path().extension() == ".label") testsupport::WriteFile(item.path(), std::string(apps::CAppLooksCache::kMaxLabelBytes + 1, 'x'));
    EXPECT_FALSE(cache.Find(entry));
    // Many entries: the folder never holds more than its bound.
    for (int i = 0; i < 50; ++i) cache.Keep(Entry("/app" + std::to_string(i) + ".apk", 1, i), {"L", std::string(1000, 'i')});
    std::uintmax_t total = 0;
    for (const auto& item : std::filesystem::directory_iterator(dir)) total += item.file_size();
    EXPECT_LE(total, 10000u);
    EXPECT_TRUE(cache.Find(Entry("/app49.apk", 1, 49)));  // the newest stays
}

}  // namespace
