#include "apps/AppLooks.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "apkinspect/DumpApk.h"
#include "devicelink/TabletRoute.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ProgramRuns.h"
#include "tests/support/TempFolder.h"

namespace {

// Fills only what the cache tests vary: the path, the size and the modified time.
devicelink::AppEntry Entry(const std::string& path, std::uint64_t size, std::int64_t modified) {
    devicelink::AppEntry entry;
    entry.apkPaths = {path};
    entry.baseSize = size;
    entry.modified = modified;
    return entry;
}

// Only the names are filled in, as the choice of icon in these cases rests on them alone.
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

// Every test APK read by ranges, its manifest and resource table read in the process, gives
// the label aapt reads from the whole file for each locale, and the very bytes of the icon entry
// aapt names, as 7z takes them out: stored, deflated, PNG and WebP icons, and none.
TEST(AppLooksTest, EveryTestApkShowsWhatTheWholeApkSays) {
    testsupport::ProgramFolder program;
    program.Install("aapt", "/usr/bin/aapt");
    program.Install("7z", "/usr/bin/7z");
    LocalFilesRoute route;
    int compared = 0;
    for (const std::string& folder : {std::string(TEST_APK_DIR), std::string(TEST_APK_DIR) + "/modern", std::string(TEST_APK_DIR) + "/plain"}) {
        for (const auto& item : std::filesystem::directory_iterator(folder)) {
            const std::string path = item.path();
            if (item.path().extension() != ".apk" || item.path().filename().string().starts_with("split_")) continue;
            apkinspect::CDumpApk whole;
            whole.apkPath = path;
            const bool inspected = whole.Inspect();
            const auto badging = whole.RunBadging(apkinspect::CDumpApk::kInspectTimeoutMs);
            ASSERT_TRUE(badging) << path;
            for (const char* locale : {"", "zh-CN", "en-US", "de-DE"}) {
                const auto reading = apps::ReadAppLooks(route, Entry(path, std::filesystem::file_size(path), 1), locale);
                EXPECT_TRUE(reading.whole) << path;
                EXPECT_EQ(reading.looks.label, apkinspect::LabelForLocale(*badging, locale)) << path << " " << locale;
                const std::string icon = inspected ? testsupport::ReadFile(whole.iconFile) : std::string();
                EXPECT_TRUE(reading.looks.icon == icon) << path << ": " << reading.looks.icon.size() << " bytes, whole APK " << icon.size();
            }
            ++compared;
        }
    }
    EXPECT_GE(compared, 60);
}

// An entry of an APK as 7z takes it out.
std::string Unzipped(const std::string& apk, const std::string& entry) { return testsupport::OutputOf({"7z", "e", "-so", apk, entry}); }

// A tablet whose reads of one file fail.
class FailingFileRoute final : public devicelink::ITabletRoute {
public:
    explicit FailingFileRoute(std::string failing) : failing_(std::move(failing)) {}
    int GetDeviceInfo(devicelink::DeviceDetails&) override { return 0; }
    int GetStorageInfo(devicelink::StorageFigures&) override { return 0; }
    bool ListApps(bool, const std::function<bool(devicelink::AppEntry&&)>&) override { return false; }
    std::optional<std::string> SimpleAppList() override { return std::nullopt; }
    std::optional<std::string> ReadFileRange(const std::string& path, std::uint64_t offset, std::uint64_t length) override {
        if (path.ends_with(failing_)) return std::nullopt;
        return local_.ReadFileRange(path, offset, length);
    }
    bool ViaCompanion() const override { return false; }

private:
    std::string failing_;
    LocalFilesRoute local_;
};

// APKs built the way stores ship them, read without any tool: the label for the tablet's
// language (from the base or its language split), the icon through the resource table (an
// adaptive icon with shortened raster names, a set whose icon lies in its density split), an
// icon without a default label; a split that cannot be read leaves the looks in part.
TEST(AppLooksTest, ApksAsStoresShipThem) {
    const std::string store = std::string(TEST_APK_DIR) + "/store/";
    const auto entry_of = [](const std::vector<std::string>& paths) {
        devicelink::AppEntry entry = Entry(paths.front(), std::filesystem::file_size(paths.front()), 1);
        entry.apkPaths = paths;
        for (const auto& path : paths) entry.apkSizes.push_back(std::filesystem::file_size(path));
        return entry;
    };
    const std::vector<std::string> bundle = {store + "bundle/base.apk", store + "bundle/split_config.xxhdpi.apk", store + "bundle/split_config.zh.apk"};
    const std::string adaptive_icon = Unzipped(store + "adaptive.apk", "res/mipmap-xxhdpi-v4/yswrqqtsxux.png");
    const std::string bundle_icon = Unzipped(bundle[1], "res/mipmap-xxhdpi-v4/ic_launcher.png");
    ASSERT_FALSE(adaptive_icon.empty());
    ASSERT_FALSE(bundle_icon.empty());
    const struct Case {
        std::vector<std::string> paths;
        const char* locale;
        const char* label;
        std::string icon;
    } cases[] = {
        {{store + "adaptive.apk"}, "zh-CN", "计算器", adaptive_icon},
        {{store + "adaptive.apk"}, "en-US", "Calculator", adaptive_icon},
        {{store + "nolabel.apk"}, "en-US", "", Unzipped(store + "nolabel.apk", "res/drawable/ic.png")},
        {{store + "nolabel.apk"}, "zh-CN", "无名", Unzipped(store + "nolabel.apk", "res/drawable/ic.png")},
        {bundle, "zh-Hans-CN", "计算器", bundle_icon},
        {bundle, "fr-FR", "Calculator", bundle_icon},
    };
    LocalFilesRoute route;
    for (const auto& c : cases) {
        const auto reading = apps::ReadAppLooks(route, entry_of(c.paths), c.locale);
        EXPECT_TRUE(reading.whole) << c.paths.front() << " " << c.locale;
        EXPECT_EQ(reading.looks.label, c.label) << c.paths.front() << " " << c.locale;
        EXPECT_TRUE(reading.looks.icon == c.icon) << c.paths.front() << " " << c.locale << ": " << reading.looks.icon.size() << " bytes";
    }
    FailingFileRoute broken_density("split_config.xxhdpi.apk");
    const auto part = apps::ReadAppLooks(broken_density, entry_of(bundle), "zh-CN");
    EXPECT_FALSE(part.whole);
    EXPECT_EQ(part.looks.label, "计算器");
    EXPECT_TRUE(part.looks.icon.empty());
}

TEST(AppLooksTest, TheRasterIconOfAnAdaptiveOne) {
    // The list holds near misses. The xxxhdpi picture is denser but is named ic_launcher_round,
    // and another ic_launcher.png lies under assets, so the xxhdpi file wins although its
    // extension is webp.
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
    // Without a label (the APK has none), the icon alone: kept as it is, not read again.
    const auto unnamed = Entry("/system/app/X/X.apk", 7, 8);
    cache.Keep(unnamed, {"", "PNGDATA"});
    ASSERT_TRUE(cache.Find(unnamed));
    EXPECT_EQ(cache.Find(unnamed)->label, "");
    EXPECT_EQ(cache.Find(unnamed)->icon, "PNGDATA");
}

// Looks read in part (a read that failed) are not kept, so the next connection tries again; an
// APK that fails every time is kept as far as it was read after a few tries.
TEST(AppLooksTest, OnlyWholeLooksAreKeptUntilAnApkFailsAFewTimes) {
    testsupport::TempFolder folder;
    apps::CAppLooksCache cache(folder / "looks");
    const auto entry = Entry("/data/app/x-1/base.apk", 1000, 1700000000);
    const apps::LooksReading part{{"Notes", ""}, false};
    for (int attempt = 1; attempt < apps::CAppLooksCache::kMaxTries; ++attempt) {
        EXPECT_FALSE(cache.KeepReading(entry, part)) << attempt;
        EXPECT_FALSE(cache.Find(entry)) << attempt;
    }
    EXPECT_TRUE(cache.KeepReading(entry, part));
    ASSERT_TRUE(cache.Find(entry));
    EXPECT_EQ(cache.Find(entry)->label, "Notes");
    // Another version of the app starts again, and whole looks are kept at once.
    const auto updated = Entry("/data/app/x-2/base.apk", 1001, 1700000100);
    EXPECT_TRUE(cache.KeepReading(updated, {{"Notes", "PNGDATA"}, true}));
    EXPECT_EQ(cache.Find(updated)->icon, "PNGDATA");
}

TEST(AppLooksTest, TheCacheSurvivesBadEntriesAndStaysWithinItsBound) {
    testsupport::TempFolder folder;
    const std::string dir = folder / "looks";
    // The second argument is the folder's limit in bytes, set low so that a few dozen entries
    // exceed it.
    apps::CAppLooksCache cache(dir, 10000);
    const auto entry = Entry("/a.apk", 1, 1);
    cache.Keep(entry, {"A", std::string(100, 'i')});
    // Each entry's files spoilt in turn: an empty label, an oversized one.
    for (const auto& item : std::filesystem::directory_iterator(dir))
        if (item.path().extension() == ".label") testsupport::WriteFile(item.path(), "");
    EXPECT_FALSE(cache.Find(entry));
    for (const auto& item : std::filesystem::directory_iterator(dir))
        if (item.path().extension() == ".label") testsupport::WriteFile(item.path(), std::string(apps::CAppLooksCache::kMaxLabelBytes + 1, 'x'));
    // One byte over the label limit is the smallest size that must be turned down.
    EXPECT_FALSE(cache.Find(entry));
    // Many entries: the folder never holds more than its bound.
    for (int i = 0; i < 50; ++i) cache.Keep(Entry("/app" + std::to_string(i) + ".apk", 1, i), {"L", std::string(1000, 'i')});
    // The fifty icons alone come to 50000 bytes against a limit of 10000, so older entries must
    // have been dropped. The sum covers every file in the folder, labels included.
    std::uintmax_t total = 0;
    for (const auto& item : std::filesystem::directory_iterator(dir)) total += item.file_size();
    EXPECT_LE(total, 10000u);
    EXPECT_TRUE(cache.Find(Entry("/app49.apk", 1, 49)));  // the newest stays
}

}  // namespace
