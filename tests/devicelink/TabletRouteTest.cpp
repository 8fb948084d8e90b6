#include "devicelink/TabletRoute.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/RealAdb.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace {

// The adb-only route against a current tablet through the real adb.
class TabletRouteTest : public ::testing::Test {
protected:
    TabletRouteTest() : tablet(Options(adb.ServerPort())) {}
    static tabletsim::SimulatedTabletOptions Options(int port) {
        tabletsim::SimulatedTabletOptions options;
        options.adb_server_port = port;
        options.profile = tabletsim::TabletProfile::kModern;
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

}  // namespace
