#include "devicelink/TabletRoute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RealAdb.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace {

// The adb-only route against a simulated tablet through the real adb: a current one, or (the
// legacy fixture) an Android 4.4 one.
class TabletRouteTest : public ::testing::Test {
protected:
    explicit TabletRouteTest(tabletsim::TabletProfile profile = tabletsim::TabletProfile::kModern) : tablet(Options(adb.ServerPort(), profile)) {}
    static tabletsim::SimulatedTabletOptions Options(int port, tabletsim::TabletProfile profile) {
        tabletsim::SimulatedTabletOptions options;
        options.adb_server_port = port;
        options.profile = profile;
        return options;
    }
    void SetUp() override {
        tabletsim::AppPackage notes;
        notes.apk_bytes = testsupport::ReadFile(std::string(TEST_APK_DIR) + "/notes.apk");
        notes.package = "com.ruroz.notes";
        tablet.State().AddPackage(notes);
        ASSERT_TRUE(tablet.Start());
        ASSERT_TRUE(adb.WaitForDevices({tablet.Serial() + "\tdevice"}));
    }
    std::vector<devicelink::AppEntry> UserApps() {
        devicelink::AdbOnlyRoute route(tablet.Serial());
        std::vector<devicelink::AppEntry> apps;
        EXPECT_TRUE(route.ListApps(false, [&](devicelink::AppEntry&& entry) {
            apps.push_back(std::move(entry));
            return true;
        }));
        return apps;
    }

    testsupport::RealAdb adb;
    tabletsim::SimulatedTablet tablet;
};

// Sizes come from stat where the tablet has it, else from the sync protocol; never a silent 0.
TEST_F(TabletRouteTest, SizesWithAndWithoutStat) {
    const std::uint64_t apk_size = testsupport::ReadFile(std::string(TEST_APK_DIR) + "/notes.apk").size();
    for (const bool without_stat : {false, true}) {
        tabletsim::TabletFaults faults;
        if (without_stat) faults.program_replies["stat"] = {"", "/system/bin/sh: stat: not found\n", 127};
        tablet.State().SetFaults(faults);
        const auto apps = UserApps();
        ASSERT_EQ(apps.size(), 1u) << without_stat;
        EXPECT_EQ(apps[0].packageName, "com.ruroz.notes");
        EXPECT_EQ(apps[0].size, apk_size) << without_stat;
        EXPECT_EQ(apps[0].baseSize, apk_size) << without_stat;
        EXPECT_GT(apps[0].modified, 0) << without_stat;
    }
}

// Ranged reads of an APK on every Android: toybox dd through exec: on a current tablet, whole
// blocks through a scratch file and the sync protocol on one without shell_v2, which is gone
// afterwards.
TEST_F(TabletRouteTest, RangesOfAFileWithAndWithoutShellV2) {
    const std::string apk = testsupport::ReadFile(std::string(TEST_APK_DIR) + "/notes.apk");
    const auto apps = UserApps();
    ASSERT_EQ(apps.size(), 1u);
    const std::string path = apps[0].apkPaths.front();
    for (const bool old_android : {false, true}) {
        tabletsim::TabletFaults faults;
        if (old_android) faults.features = "";  // no shell_v2, no cmd: an Android before 7
        tablet.State().SetFaults(faults);
        devicelink::AdbOnlyRoute route(tablet.Serial());
        const struct {
            std::uint64_t offset, length;
        } ranges[] = {{0, 30}, {600, 1500}, {511, 2}, {apk.size() - 22, 22}};
        for (const auto& range : ranges) {
            const auto bytes = route.ReadFileRange(path, range.offset, range.length);
            ASSERT_TRUE(bytes) << old_android << " " << range.offset;
            EXPECT_EQ(*bytes, apk.substr(range.offset, range.length)) << old_android << " " << range.offset;
        }
        EXPECT_FALSE(route.ReadFileRange(path, apk.size() - 10, 20)) << "past the end";
        EXPECT_TRUE(tablet.State().ListFolder("/data/local/tmp").empty()) << "no scratch file stays";
    }
}

// An updated system app shows the version that runs, and a card mounted twice counts once.
TEST_F(TabletRouteTest, AnUpdatedSystemAppAndACardMountedTwice) {
    tabletsim::AppPackage settings;
    settings.apk_bytes = testsupport::ReadFile(std::string(TEST_APK_DIR) + "/settings.apk");
    settings.package = "com.android.settings";
    settings.system = true;
    settings.version_name = "13.1";
    settings.version_code = 33;
    settings.factory_version_name = "13.0";
    settings.factory_version_code = 30;
    tablet.State().AddPackage(settings);
    tablet.State().sd_total_kb = 62513152;
    tablet.State().sd_free_kb = 61279152;
    devicelink::AdbOnlyRoute route(tablet.Serial());
    std::vector<devicelink::AppEntry> system;
    ASSERT_TRUE(route.ListApps(true, [&](devicelink::AppEntry&& entry) {
        system.push_back(std::move(entry));
        return true;
    }));
    ASSERT_EQ(system.size(), 1u);
    EXPECT_EQ(system[0].versionName, "13.1");
    EXPECT_EQ(system[0].versionCode, "33");
    devicelink::StorageFigures figures;
    ASSERT_EQ(route.GetStorageInfo(figures), 0);
    EXPECT_EQ(figures.sd_total, 62513152u);
    EXPECT_EQ(figures.sd_free, 61279152u);
}

class LegacyTabletRouteTest : public TabletRouteTest {
protected:
    LegacyTabletRouteTest() : TabletRouteTest(tabletsim::TabletProfile::kLegacy) {}
};

// Android 4.4 without shell_v2, exec: or stat, its shell in a pty: the device, its storage, its
// apps with versions and real sizes, and any range of an APK.
TEST_F(LegacyTabletRouteTest, EveryQuestionIsAnsweredWithoutTheNewerFeatures) {
    devicelink::AdbOnlyRoute route(tablet.Serial());
    devicelink::DeviceDetails details;
    ASSERT_EQ(route.GetDeviceInfo(details), 0);
    EXPECT_EQ(details.mode, "SimTab 7 Lite");
    EXPECT_EQ(details.android_version, "4.4.2");
    EXPECT_EQ(details.kernel_version, "3.4.39");  // no CR left over from the pty
    devicelink::StorageFigures figures;
    ASSERT_EQ(route.GetStorageInfo(figures), 0);
    EXPECT_EQ(figures.internal_total, 5u * 1024 * 1024);
    EXPECT_EQ(figures.internal_free, 3u * 1024 * 1024);
    EXPECT_EQ(figures.sd_total, 27u * 1024 * 1024);
    EXPECT_FALSE(figures.internal_unknown);

    const std::string apk = testsupport::ReadFile(std::string(TEST_APK_DIR) + "/notes.apk");
    const auto apps = UserApps();
    ASSERT_EQ(apps.size(), 1u);
    EXPECT_EQ(apps[0].apkPaths, (std::vector<std::string>{"/data/app/com.ruroz.notes-1.apk"}));
    EXPECT_EQ(apps[0].size, apk.size());
    EXPECT_FALSE(apps[0].versionCode.empty());
    const auto bytes = route.ReadFileRange(apps[0].apkPaths[0], 100, 1000);
    ASSERT_TRUE(bytes);
    EXPECT_EQ(*bytes, apk.substr(100, 1000));
}

}  // namespace
