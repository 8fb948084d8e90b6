#include "devicelink/AdbDeviceReplies.h"

#include <gtest/gtest.h>

#include "tests/support/TempFolder.h"

namespace {

using devicelink::StorageFigures;

std::string Capture(const std::string& name) { return testsupport::ReadFile(std::string(CAPTURE_DIR) + "/" + name); }

// Turns "a\nb" into "a\r\nb". It expects text with bare \n: a line that already ended in \r\n
// would get a second \r.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
    return out;
}

TEST(AdbDeviceRepliesTest, GetpropKeepsValuesThatSpanLines) {
    // Both line endings are held to the same values, so the \r has to go even from inside a value
    // that spans lines.
    for (const std::string& text : {Capture("getprop-android13.txt"), WithCrLf(Capture("getprop-android13.txt"))}) {
        const auto properties = devicelink::ReadGetprop(text);
        EXPECT_EQ(properties.at("ro.product.model"), "Pad 11 Pro");
        EXPECT_EQ(properties.at("ro.build.version.release"), "13");
        EXPECT_EQ(properties.at("persist.sys.device_name"), "小新的平板");
        EXPECT_EQ(properties.at("persist.sys.boot.reason.history"), "reboot,1699876543\nreboot,shell,1699790000\nreboot,ota,1699700000");
        EXPECT_EQ(properties.at("sys.boot_completed"), "1");  // the line after a long value is read again
        // The exact count catches what the lookups above cannot, such as a continuation line
        // stored as a property of its own.
        EXPECT_EQ(properties.size(), 16u);
    }
    // A value never closed keeps nothing; stray lines are skipped.
    EXPECT_EQ(devicelink::ReadGetprop("warning: something\n[a]: [1]\n[b]: [open\nand on"), (std::map<std::string, std::string>{{"a", "1"}}));
    EXPECT_TRUE(devicelink::ReadGetprop("").empty());
}

TEST(AdbDeviceRepliesTest, DfOfEveryAndroidGeneration) {
    struct Case {
        std::string capture;
        StorageFigures figures;
    } cases[] = {
        // toybox, 1K blocks, no final newline: /data, and the SD card before the emulated storage.
        {"df-toybox-android13.txt", {115232964, 85728348, 62513152, 61279152}},
        // toolbox, whole units.
        {"df-toolbox-android4.txt", {5 * 1024 * 1024, 3 * 1024 * 1024, 27 * 1024 * 1024, 25 * 1024 * 1024}},
        // toolbox, one decimal, lines the shell user may not read.
        {"df-toolbox-android6.txt", {12163482, 7759462, 12163482, 7759462}},
        // rooted: no /data line (the data partition under a mirror), so the shared storage's
        // filesystem; one card at three places, counted once.
        {"df-toybox-magisk-android10.txt", {52004672, 41644196, 31154688, 29038560}},
        // df -h: sizes in units.
        {"df-h-toybox-android9.txt", {52 * 1024 * 1024, 42 * 1024 * 1024, 29 * 1024 * 1024, 27 * 1024 * 1024}},
    };
    for (const auto& c : cases) {
        const auto figures = devicelink::ReadDf(Capture(c.capture));
        ASSERT_TRUE(figures) << c.capture;
        EXPECT_EQ(figures->internal_total, c.figures.internal_total) << c.capture;
        EXPECT_EQ(figures->internal_free, c.figures.internal_free) << c.capture;
        EXPECT_EQ(figures->sd_total, c.figures.sd_total) << c.capture;
        EXPECT_EQ(figures->sd_free, c.figures.sd_free) << c.capture;
    }
    for (const auto& c : cases) EXPECT_FALSE(devicelink::ReadDf(Capture(c.capture))->internal_unknown) << c.capture;
}

// Whatever a df lacks, the figures it holds are read; the rest is unknown, or nothing at all.
TEST(AdbDeviceRepliesTest, DfWithoutTheUsualMounts) {
    const std::string header = "Filesystem 1K-blocks Used Available Use% Mounted on\n";
    // Only the shared storage: it stands for the internal storage and, without a card, the SD card.
    const auto shared = devicelink::ReadDf(header + "/dev/fuse 10 5 5 50% /storage/emulated\n");
    ASSERT_TRUE(shared);
    EXPECT_EQ(shared->internal_total, 10u);
    EXPECT_EQ(shared->sd_total, 10u);
    // No data mount of any known name: the largest one that can hold data, never the system's.
    const auto largest = devicelink::ReadDf(header + "/dev/block/dm-0 900 800 100 89% /system\n/dev/block/dm-5 400 100 300 25% /userdata\n" +
                                            "/dev/block/dm-6 200 100 100 50% /sbin/.magisk/mirror/data\n");
    ASSERT_TRUE(largest);
    EXPECT_EQ(largest->internal_total, 400u);
    EXPECT_FALSE(largest->internal_unknown);
    // Only a card: the internal storage is unknown, the card is read.
    const auto card = devicelink::ReadDf(header + "/dev/block/vold/public:179,1 300 100 200 33% /mnt/media_rw/0A1B-2C3D\n");
    ASSERT_TRUE(card);
    EXPECT_TRUE(card->internal_unknown);
    EXPECT_EQ(card->sd_free, 200u);
    // Nothing readable.
    EXPECT_FALSE(devicelink::ReadDf("/system/bin/sh: df: inaccessible or not found\n"));
    EXPECT_FALSE(devicelink::ReadDf(""));
    EXPECT_FALSE(devicelink::ReadDf(header + "/dev/block/dm-0 900 800 100 89% /system\n"));
}

TEST(AdbDeviceRepliesTest, DfSizes) {
    struct Case {
        const char* text;
        std::optional<std::uint64_t> kb;
    } cases[] = {{"76K", 76}, {"27G", 27ull << 20}, {"800.0M", 800ull << 10}, {"0", 0}, {"115232964", 115232964},
                 {"1.5T", 1536ull << 20}, {"", std::nullopt}, {"12%", std::nullopt}, {"-", std::nullopt}, {"G", std::nullopt},
                 // Beyond what the figure can hold (found by the fuzz target): no size.
                 {"38444400000000000000000000000000000000000000000000000000000000T", std::nullopt},
                 {"18446744073709551615", std::nullopt}, {"18446744073709549568", 18446744073709549568ull}};
    for (const auto& c : cases) EXPECT_EQ(devicelink::DfSizeKb(c.text), c.kb) << c.text;
}

TEST(AdbDeviceRepliesTest, DeviceListStates) {
    const auto devices = devicelink::ReadDeviceList(Capture("devices-states.txt"));
    ASSERT_EQ(devices.size(), 5u);
    EXPECT_EQ(devices[0].serial, "R52N80ABCDE");
    EXPECT_EQ(devices[0].state, "device");
    EXPECT_EQ(devices[1].state, "unauthorized");
    EXPECT_EQ(devices[2].state, "offline");
    // The state is the whole rest of the line, spaces and brackets included; cutting at the first
    // blank would leave just "no".
    EXPECT_EQ(devices[3].state, "no permissions (user alice is not in the plugdev group); see [http://developer.android.com/tools/device.html]");
    EXPECT_EQ(devices[4].serial, "emulator-5554");
}

TEST(AdbDeviceRepliesTest, WhatAStateBlocks) {
    using devicelink::TabletBlock;
    // The two "no permissions" texts differ in their reason yet map to one block, so the match
    // cannot be on the full text. Unlisted and empty states become kOther, so an unknown state
    // still blocks the tablet.
    struct Case {
        const char* state;
        TabletBlock block;
    } cases[] = {
        {"device", TabletBlock::kNone},
        {"unauthorized", TabletBlock::kUnauthorized},
        {"offline", TabletBlock::kOffline},
        {"no permissions (user alice is not in the plugdev group); see [http://developer.android.com/tools/device.html]", TabletBlock::kNoPermissions},
        {"no permissions (missing udev rules? user is in the plugdev group); see [http://developer.android.com/tools/device.html]",
         TabletBlock::kNoPermissions},
        {"recovery", TabletBlock::kOther},
        {"", TabletBlock::kOther},
    };
    for (const auto& c : cases) EXPECT_EQ(devicelink::BlockOfState(c.state), c.block) << c.state;
}

}  // namespace
