#include "devicelink/TabletRoute.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/RealAdb.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace {

using tabletsim::TabletProfile;

std::string TestApk(const std::string& name) { return testsupport::ReadFile(std::string(TEST_APK_DIR) + "/" + name); }

// The adb-only route through the real adb against a simulated Android 4.4, 7 and 13 tablet,
// each with one plain user app; from Android 5 on also one with two split APKs.
class TabletRouteTest : public ::testing::TestWithParam<TabletProfile> {
protected:
    TabletRouteTest() : tablet(Options(adb.ServerPort(), GetParam())) {}
    static tabletsim::SimulatedTabletOptions Options(int port, TabletProfile profile) {
        tabletsim::SimulatedTabletOptions options;
        options.adb_server_port = port;
        options.profile = profile;
        return options;
    }
    void SetUp() override {
        tabletsim::AppPackage notes;
        notes.apk_bytes = TestApk("notes.apk");
        notes.package = "com.ruroz.notes";
        notes.version_name = "1.0";
        notes.version_code = 3;
        tablet.State().AddPackage(notes);
        if (HasSplits()) {
            tabletsim::AppPackage maps;
            maps.apk_bytes = TestApk("maps.apk");
            maps.package = "com.example.maps";
            maps.splits = {{"config.xhdpi", TestApk("modern/split_config.xhdpi.apk")}, {"config.arm64_v8a", TestApk("modern/split_config.arm64_v8a.apk")}};
            tablet.State().AddPackage(maps);
        }
        ASSERT_TRUE(tablet.Start());
        ASSERT_TRUE(adb.WaitForDevices({tablet.Serial() + "\tdevice"}));
    }
    bool HasSplits() const { return GetParam() != TabletProfile::kLegacy; }
    std::vector<devicelink::AppEntry> Apps(bool system) {
        devicelink::AdbOnlyRoute route(tablet.Serial());
        std::vector<devicelink::AppEntry> apps;
        EXPECT_TRUE(route.ListApps(system, [&](devicelink::AppEntry&& entry) {
            apps.push_back(std::move(entry));
            return true;
        }));
        std::sort(apps.begin(), apps.end(), [](const auto& a, const auto& b) { return a.packageName < b.packageName; });
        return apps;
    }
    bool ShellRan(const std::string& start) {
        const auto commands = tablet.State().ShellCommands();
        return std::any_of(commands.begin(), commands.end(), [&](const std::string& command) { return command.starts_with(start); });
    }

    testsupport::RealAdb adb;
    tabletsim::SimulatedTablet tablet;
};

INSTANTIATE_TEST_SUITE_P(EveryAndroid, TabletRouteTest, ::testing::Values(TabletProfile::kLegacy, TabletProfile::kNougat, TabletProfile::kModern),
                         [](const ::testing::TestParamInfo<TabletProfile>& tested) { return std::string(tabletsim::TraitsOf(tested.param).name); });

// The device, its storage, and its apps with versions, real sizes and every APK file, whatever
// the tablet's tools and adb features.
TEST_P(TabletRouteTest, EveryQuestionIsAnswered) {
    devicelink::AdbOnlyRoute route(tablet.Serial());
    devicelink::DeviceDetails details;
    ASSERT_EQ(route.GetDeviceInfo(details), 0);
    EXPECT_EQ(details.mode, tablet.State().model);
    EXPECT_EQ(details.android_version, tablet.State().android_version);
    EXPECT_EQ(details.kernel_version, tablet.State().kernel_version);  // no CR left over from a pty
    devicelink::StorageFigures figures;
    ASSERT_EQ(route.GetStorageInfo(figures), 0);
    EXPECT_EQ(figures.internal_total, tablet.State().internal_total_kb);
    EXPECT_EQ(figures.internal_free, tablet.State().internal_free_kb);
    if (tablet.State().sd_total_kb > 0) {  // else the shared storage stands for the card
        EXPECT_EQ(figures.sd_total, tablet.State().sd_total_kb);
    }
    EXPECT_FALSE(figures.internal_unknown);

    const auto apps = Apps(false);
    ASSERT_EQ(apps.size(), HasSplits() ? 2u : 1u);
    const auto& notes = apps.back();
    EXPECT_EQ(notes.packageName, "com.ruroz.notes");
    EXPECT_EQ(notes.apkPaths, tablet.State().ApkPaths("com.ruroz.notes"));
    const auto sorted = [](std::vector<std::string> paths) {
        std::sort(paths.begin(), paths.end());
        return paths;
    };
    EXPECT_EQ(notes.size, TestApk("notes.apk").size());
    EXPECT_EQ(notes.versionCode, "3");
    EXPECT_EQ(notes.versionName, "1.0");
    EXPECT_GT(notes.modified, 0);
    if (HasSplits()) {
        const auto& maps = apps.front();
        EXPECT_EQ(sorted(maps.apkPaths), sorted(tablet.State().ApkPaths("com.example.maps")));
        EXPECT_EQ(maps.apkPaths.size(), 3u);
        EXPECT_EQ(maps.apkPaths.front(), tablet.State().ApkPaths("com.example.maps").front()) << "the base first";
        EXPECT_EQ(maps.baseSize, TestApk("maps.apk").size());
        EXPECT_EQ(maps.size, TestApk("maps.apk").size() + TestApk("modern/split_config.xhdpi.apk").size() +
                                 TestApk("modern/split_config.arm64_v8a.apk").size());
    }
}

// Sizes come from stat, else ls -l (toolbox or toybox), else the sync protocol; never a silent 0.
TEST_P(TabletRouteTest, SizesWhateverToolsTheShellHas) {
    const tabletsim::ShellResult missing{"", "/system/bin/sh: not found\n", 127};
    const struct {
        bool stat, ls;
    } shells[] = {{true, true}, {false, true}, {false, false}};
    for (const auto& shell : shells) {
        tabletsim::TabletFaults faults;
        if (!shell.stat) faults.program_replies["stat"] = missing;
        if (!shell.ls) faults.program_replies["ls"] = missing;
        tablet.State().SetFaults(faults);
        const auto apps = Apps(false);
        ASSERT_FALSE(apps.empty());
        EXPECT_EQ(apps.back().size, TestApk("notes.apk").size()) << shell.stat << shell.ls;
        EXPECT_GT(apps.back().modified, 0) << shell.stat << shell.ls;
        if (HasSplits()) {
            EXPECT_GT(apps.front().size, apps.front().baseSize) << shell.stat << shell.ls;
        }
    }
    EXPECT_TRUE(ShellRan("ls -l")) << "the size of a tablet without stat came from ls -l";
}

// Any range of an APK: exact bytes through exec: (Android 10+), whole blocks through exec:
// (7-9), whole blocks through a scratch file and the sync protocol (before 7), and the whole file
// when dd cannot be used; no scratch file stays.
TEST_P(TabletRouteTest, RangesOfAnApk) {
    const std::string apk = TestApk("notes.apk");
    const std::string path = tablet.State().ApkPaths("com.ruroz.notes").front();
    for (const bool dd_broken : {false, true}) {
        tabletsim::TabletFaults faults;
        if (dd_broken) faults.program_replies["dd"] = {"", "dd: /data/local/tmp: Read-only file system\n", 1};
        tablet.State().SetFaults(faults);
        devicelink::AdbOnlyRoute route(tablet.Serial());
        const struct {
            std::uint64_t offset, length;
        } ranges[] = {{0, 30}, {600, 1500}, {511, 2}, {apk.size() - 22, 22}};
        for (const auto& range : ranges) {
            const auto bytes = route.ReadFileRange(path, range.offset, range.length);
            ASSERT_TRUE(bytes) << dd_broken << " " << range.offset;
            EXPECT_EQ(*bytes, apk.substr(range.offset, range.length)) << dd_broken << " " << range.offset;
        }
        EXPECT_FALSE(route.ReadFileRange(path, apk.size() - 10, 20)) << "past the end";
        EXPECT_FALSE(route.ReadFileRange(path + ".gone", 0, 20)) << "no such file";
        EXPECT_TRUE(tablet.State().ListFolder("/data/local/tmp").empty()) << "no scratch file stays";
    }
}

// A tablet that answers late is waited for while it is silent no longer than the client's bound;
// a reply cut short is asked once more, and one cut every time is no answer, never a part
// shown as the whole.
TEST_P(TabletRouteTest, SlowAndCutReplies) {
    const devicelink::AdbHostClient quick(adb.ServerPort(), 300, 3000);  // questions within 0.3 s, streams silent 3 s at most
    const auto list = [&](std::vector<devicelink::AppEntry>& apps) {
        devicelink::AdbOnlyRoute route(tablet.Serial(), quick);
        apps.clear();
        return route.ListApps(false, [&](devicelink::AppEntry&& entry) {
            apps.push_back(std::move(entry));
            return true;
        });
    };
    const std::size_t all = HasSplits() ? 2 : 1;
    std::vector<devicelink::AppEntry> apps;
    tabletsim::TabletFaults faults;
    faults.shell_reply_delay_ms = 700;
    tablet.State().SetFaults(faults);
    ASSERT_TRUE(list(apps)) << "a reply later than the question's bound";
    EXPECT_EQ(apps.size(), all);
    EXPECT_EQ(apps.back().size, TestApk("notes.apk").size());

    faults = {};
    faults.cut_shell_replies = 1;
    tablet.State().SetFaults(faults);
    ASSERT_TRUE(list(apps)) << "a reply cut once";
    EXPECT_EQ(apps.size(), all);

    faults.cut_shell_replies = 1000;
    tablet.State().SetFaults(faults);
    EXPECT_FALSE(list(apps)) << "a reply cut every time";
    EXPECT_TRUE(apps.empty());
    devicelink::AdbOnlyRoute route(tablet.Serial(), quick);
    devicelink::DeviceDetails details;
    EXPECT_NE(route.GetDeviceInfo(details), 0);
    devicelink::StorageFigures figures;
    EXPECT_NE(route.GetStorageInfo(figures), 0);
}

// A resource table of tens of megabytes, as large apps hold, is read as one range.
TEST_P(TabletRouteTest, ARangeOfTensOfMegabytes) {
    tabletsim::AppPackage game;
    game.apk_bytes = TestApk("notes.apk");
    game.package = "com.example.biggame";
    game.apk_file_size = 48u << 20;
    tablet.State().AddPackage(game);
    const std::string path = tablet.State().ApkPaths("com.example.biggame").front();
    const std::uint64_t length = 24u << 20;
    devicelink::AdbOnlyRoute route(tablet.Serial());
    const auto bytes = route.ReadFileRange(path, 1000, length);
    ASSERT_TRUE(bytes);
    EXPECT_TRUE(*bytes == *tablet.State().FileRange(path, 1000, length));
}

// An updated system app shows the version that runs, and a card mounted twice counts once.
TEST_P(TabletRouteTest, AnUpdatedSystemAppAndACardMountedTwice) {
    tabletsim::AppPackage settings;
    settings.apk_bytes = TestApk("settings.apk");
    settings.package = "com.android.settings";
    settings.system = true;
    settings.version_name = "13.1";
    settings.version_code = 33;
    settings.factory_version_name = "13.0";
    settings.factory_version_code = 30;
    tablet.State().AddPackage(settings);
    tablet.State().sd_total_kb = 62513152;
    tablet.State().sd_free_kb = 61279152;
    const auto system = Apps(true);
    ASSERT_EQ(system.size(), 1u);
    EXPECT_EQ(system[0].versionName, "13.1");
    EXPECT_EQ(system[0].versionCode, "33");
    devicelink::AdbOnlyRoute route(tablet.Serial());
    devicelink::StorageFigures figures;
    ASSERT_EQ(route.GetStorageInfo(figures), 0);
    EXPECT_EQ(figures.sd_total / 1024 / 1024, 62513152u / 1024 / 1024);  // toolbox df says whole gigabytes
    EXPECT_EQ(figures.sd_free / 1024 / 1024, 61279152u / 1024 / 1024);
}

}  // namespace
