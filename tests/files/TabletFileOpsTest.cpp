/*
 * Runs folder creation, renaming and deletion on simulated tablets and checks every success twice:
 * by the result the operation returns and by the tablet's own state, which is read without going
 * through the shell.
 */
#include "files/TabletFileOps.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/support/ProfileTablet.h"
#include "tests/support/RealAdb.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace {

using tabletsim::TabletProfile;

// New folder, rename and delete through the real adb on every profile's shell, with names a
// shell would otherwise read as syntax; a failure is told as such, with the tablet's words.
TEST(TabletFileOpsTest, ChangesOnEveryProfile) {
    testsupport::RealAdb adb;
    const devicelink::AdbHostClient host(adb.ServerPort());
    // One adb server serves all rounds; each round starts a tablet of its own, so no files carry
    // over from one profile to the next.
    for (const TabletProfile profile : {TabletProfile::kClassic, TabletProfile::kLegacy, TabletProfile::kNougat, TabletProfile::kModern}) {
        const auto started = testsupport::StartTabletOn(adb, profile);
        ASSERT_TRUE(started);
        tabletsim::SimulatedTablet& tablet = *started;
        const std::string what(tabletsim::TraitsOf(profile).name);
        auto& state = tablet.State();
        state.PutFile("/sdcard/Music/it's mine.mp3", "song");
        state.PutFile("/sdcard/Old/a/b.txt", "b");
        const files::TabletFileOps ops(host, tablet.Serial(), host.Query("host-serial:" + tablet.Serial() + ":features").text);

        // Unquoted, the shell would run $(reboot) and `id` and split the command at ; and &.
        // IsFolder then asks for the exact text, so a name that was altered on the way fails as
        // well.
        const std::string folder = "/sdcard/New folder $(reboot); `id` & \"x\"";
        EXPECT_TRUE(ops.MakeFolder(folder).done) << what;
        EXPECT_TRUE(state.IsFolder(folder)) << what;
        EXPECT_TRUE(ops.Rename("/sdcard/Music/it's mine.mp3", "/sdcard/Music/歌 'two'.mp3").done) << what;
        EXPECT_EQ(state.File("/sdcard/Music/歌 'two'.mp3"), std::optional<std::string>("song")) << what;
        EXPECT_FALSE(state.File("/sdcard/Music/it's mine.mp3")) << what;
        // Two paths in one call, a folder with content and a single file; the nested b.txt is
        // checked below to show that the deletion goes all the way down.
        EXPECT_TRUE(ops.Delete({"/sdcard/Old", "/sdcard/Music/歌 'two'.mp3"}).done) << what;
        EXPECT_FALSE(state.IsFolder("/sdcard/Old")) << what;
        EXPECT_FALSE(state.File("/sdcard/Old/a/b.txt")) << what;
        EXPECT_FALSE(state.File("/sdcard/Music/歌 'two'.mp3")) << what;

        const auto missing = ops.Rename("/sdcard/none", "/sdcard/other");
        EXPECT_FALSE(missing.done) << what;
        EXPECT_NE(missing.error.find("No such file"), std::string::npos) << what << ": " << missing.error;
        // Deleting what is not there counts as a failure and is not passed over in silence.
        EXPECT_FALSE(ops.Delete({"/sdcard/none"}).done) << what;
    }
}

}  // namespace
