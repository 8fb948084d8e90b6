/*
 * Builds three generated apps straight in a tablet state, without adb, passes each icon through
 * the program's own icon scaler, then runs two shell commands and reads back both their record and
 * their effect.
 */
#include "tools/tabletsim/GeneratedApps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "common/IconScaling.h"
#include "tests/support/ProgramFolder.h"

namespace {

// Generated apps carry icons that an image reader takes; every shell command is recorded.
TEST(GeneratedAppsTest, RealIconsAndARecordOfCommands) {
    testsupport::ProgramFolder program;
    tabletsim::TabletState tablet;
    tabletsim::AddGeneratedApps(tablet, 3);
    const auto packages = tablet.Packages();
    ASSERT_EQ(packages.size(), 3u);
    std::set<std::string> icons;
    for (const auto& package : packages) {
        icons.insert(package.icon_png);
        testsupport::WriteFile(program / "icon.png", package.icon_png);
        const std::string scaled = common::ScaleIconToTemp(program / "icon.png");
        EXPECT_FALSE(scaled.empty()) << package.package;
        // The scaler leaves its result as a file of its own, so each round deletes it.
        std::filesystem::remove(scaled);
    }
    EXPECT_EQ(icons.size(), 3u);
    // 300 x 300 pixels of 3 bytes are 270000 bytes, and a stored deflate block holds at most
    // 65535, so this picture needs at least five.
    EXPECT_EQ(tabletsim::SolidPng(300, 0x123456).size() > 300 * 300 * 3, true);  // several stored blocks

    tablet.RunShell("ls /data/app/");
    tablet.RunShell("pm uninstall com.generated.app0002");
    EXPECT_EQ(tablet.ShellCommands(), (std::vector<std::string>{"ls /data/app/", "pm uninstall com.generated.app0002"}));
    EXPECT_EQ(tablet.Packages().size(), 2u);
}

}  // namespace
