/*
 * Drives CToolsWorker's backup and install lists from end to end and checks what reaches the disk
 * and the tablet as well as the reported outcome. The fixture starts the tablet and waits until
 * adb lists it; tests then change the tablet's state or faults between runs. Run() turns the
 * worker's callbacks into the progress and failures lists that the assertions read. Steps within a
 * test build on one another: faults, backed-up files and the cancel event carry over from one run
 * to the next.
 */
#include "apps/ToolsWorker.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <utility>
#include <vector>

#include "apps/BackupList.h"
#include "tests/support/RealAdb.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace {

using apps::CToolsWorker;

// The real adb, a simulated tablet with three real apps, a backup folder of the test's own.
class ToolsWorkerTest : public ::testing::Test {
protected:
    // Reads the port from adb, so adb must stay declared before tablet: members are constructed in
    // declaration order, whatever this list says.
    ToolsWorkerTest() : tablet(Options(adb.ServerPort())) {}
    static tabletsim::SimulatedTabletOptions Options(int port) {
        tabletsim::SimulatedTabletOptions options;
        options.adb_server_port = port;
        return options;
    }
    void SetUp() override {
        for (const auto& [package, apk] : {std::pair{"com.example.demo", "demo.apk"}, std::pair{"com.ruroz.reader", "reader.apk"},
                                           std::pair{"com.ruroz.notes", "notes.apk"}}) {
            tabletsim::AppPackage app;
            app.package = package;
            // The tablet holds the bytes of real APK files, so a pulled backup can be compared
            // with its source on disk.
            app.apk_bytes = testsupport::ReadFile(Apk(apk));
            tablet.State().AddPackage(app);
        }
        ASSERT_TRUE(tablet.Start());
        // Starting the tablet is not enough: commands need adb to list it in the "device" state,
        // written as serial, tab, state.
        ASSERT_TRUE(adb.WaitForDevices({tablet.Serial() + "\tdevice"}));
        std::filesystem::create_directories(Folder());
    }
    static std::string Apk(const std::string& name) { return std::string(TEST_APK_DIR) + "/" + name; }
    // The trailing slash matters, since tests append file names directly to this string.
    std::string Folder() const { return backups / "SimTab 7/"; }
    // Clears both records first, so assertions after a call see that run alone. Only kBackup is
    // told apart; kRestore and kBatchInstall take the same install path. Items are names from the
    // tablet's listing for a backup and local file paths for an install.
    CToolsWorker::Outcome Run(int mode, const std::vector<std::string>& items) {
        progress.clear();
        failures.clear();
        CToolsWorker::Reports reports;
        reports.failed = [this](const CToolsWorker::ItemFailure& failure) { failures.push_back(failure); };
        reports.progress = [this](std::uint32_t total, std::uint32_t done, const std::string& name) {
            // The callback passes the total first, but the record puts the done count first: total
            // 3 and done 0 give "0/3 name".
            progress.push_back(std::to_string(done) + "/" + std::to_string(total) + " " + name);
        };
        return mode == CToolsWorker::kBackup
                   ? CToolsWorker::RunBackup(client, CToolsWorker::BackupItemsFromNames(items), Folder(), cancel, reports)
                   : CToolsWorker::RunInstalls(client, items, cancel, reports);
    }
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(Folder())) names.push_back(entry.path().filename());
        // Directory iteration has no fixed order, so names are sorted before tests compare them
        // with exact lists.
        std::sort(names.begin(), names.end());
        return names;
    }

    testsupport::RealAdb adb;
    tabletsim::SimulatedTablet tablet;
    testsupport::TempFolder backups;
    devicelink::CAdbClient client;
    // Shared by the runs of a test and not reset by the fixture, so a cancelled run has to come
    // last.
    platform::Event cancel{true};
    std::vector<std::string> progress;
    std::vector<CToolsWorker::ItemFailure> failures;
};

TEST_F(ToolsWorkerTest, BackupPullsEveryListedAppWhole) {
    const auto listing = client.RunCommand("shell ls /data/app/", 3000);
    ASSERT_TRUE(listing);
    const auto names = apps::BackupNamesFromListing(*listing);
    // Stops the test here on a wrong count, because names[0] and names[2] are indexed below.
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(Run(CToolsWorker::kBackup, names), CToolsWorker::Outcome::Done);
    EXPECT_EQ(progress.front(), "0/3 " + names[0]);
    EXPECT_EQ(progress.back(), "3/3 " + names[2]);
    // FolderNames() is sorted, so this also relies on the listing giving its names in sorted
    // order.
    EXPECT_EQ(FolderNames(), names);
    EXPECT_EQ(testsupport::ReadFile(Folder() + "com.example.demo-1.apk"), testsupport::ReadFile(Apk("demo.apk")));

    // A listed file that is missing fails the backup; nothing is left behind for it.
    EXPECT_EQ(Run(CToolsWorker::kBackup, {"missing.apk"}), CToolsWorker::Outcome::Failed);
    EXPECT_EQ(FolderNames(), names);

    // The link drops mid-pull: failed, and the earlier backup of that name stays as it was.
    const std::string earlier = testsupport::ReadFile(Folder() + "com.example.demo-1.apk");
    tabletsim::TabletFaults faults;
    // Cuts the transfer after 1000 bytes, so the pull has begun when it fails and could have
    // damaged the existing file.
    faults.recv_drop_after_bytes = 1000;
    tablet.State().SetFaults(faults);
    EXPECT_EQ(Run(CToolsWorker::kBackup, {"com.example.demo-1.apk"}), CToolsWorker::Outcome::Failed);
    EXPECT_EQ(testsupport::ReadFile(Folder() + "com.example.demo-1.apk"), earlier);
    EXPECT_EQ(FolderNames(), names);
}

// A backup goes on past an app that fails and names it; an app updated since the list was made
// (moved to a new folder) is found where it is now.
TEST_F(ToolsWorkerTest, ABackupGoesOnPastAFailedAppAndFollowsAMovedOne) {
    std::vector<devicelink::AppEntry> apps;
    for (const char* package : {"com.example.demo", "com.ruroz.reader", "com.ruroz.notes"}) {
        devicelink::AppEntry entry;
        entry.packageName = package;
        entry.apkPaths = tablet.State().ApkPaths(package);
        apps.push_back(entry);
    }
    apps[0].apkPaths = {"/data/app/com.example.demo-7.apk"};  // gone, and no longer installed under that name
    tablet.State().Uninstall("com.example.demo");
    // The reader was updated after the list was made: the list names the file it had before.
    apps[1].apkPaths = {"/data/app/com.ruroz.reader-2.apk"};
    std::vector<std::string> failed;
    CToolsWorker::Reports reports;
    reports.failed = [&](const CToolsWorker::ItemFailure& failure) { failed.push_back(failure.name); };
    // Calls RunBackup directly because Run() builds its items from names, while these carry a
    // package and its paths. Such items are saved as "<package>.apk", without the "-2" style
    // suffix of the tablet's file. One failed app makes the whole outcome Failed even though the
    // other two are saved.
    EXPECT_EQ(CToolsWorker::RunBackup(client, CToolsWorker::BackupItemsFromApps(apps), Folder(), cancel, reports), CToolsWorker::Outcome::Failed);
    EXPECT_EQ(failed, (std::vector<std::string>{"com.example.demo.apk"}));
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"com.ruroz.notes.apk", "com.ruroz.reader.apk"}));
    EXPECT_EQ(testsupport::ReadFile(Folder() + "com.ruroz.reader.apk"), testsupport::ReadFile(Apk("reader.apk")));
}

TEST_F(ToolsWorkerTest, InstallListsAndTheirFailures) {
    testsupport::TempFolder local;
    // Spaces, quotes and non-ASCII characters in one name check that the path reaches adb intact
    // and is reported unchanged.
    const std::string odd = local / "my \"best\" 阅读.apk";
    std::filesystem::copy_file(Apk("chess.apk"), odd);
    EXPECT_EQ(Run(CToolsWorker::kBatchInstall, {Apk("maps.apk"), odd, Apk("paint.apk")}), CToolsWorker::Outcome::Done);
    // Index 2 counts on two reports per item, before and after it: the first item takes entries 0
    // and 1, and the second starts with one item done.
    EXPECT_EQ(progress[2], "1/3 my \"best\" 阅读.apk");
    std::vector<std::string> installed;
    for (const auto& package : tablet.State().Packages()) installed.push_back(package.package);
    // Looks for each package separately because the three apps from SetUp are installed as well.
    for (const char* package : {"com.example.maps", "com.example.chess", "com.example.paint"})
        EXPECT_NE(std::find(installed.begin(), installed.end(), package), installed.end()) << package;

    // Already installed still counts. A refused item is named with its reason and the next
    // goes on; the tablet gone ends the list there.
    EXPECT_EQ(Run(CToolsWorker::kRestore, {Apk("maps.apk")}), CToolsWorker::Outcome::Done);
    tabletsim::TabletFaults faults;
    faults.install_failure = "INSTALL_FAILED_INSUFFICIENT_STORAGE";
    tablet.State().SetFaults(faults);
    // Mixes two causes: the tablet refuses the first and last items, while gone.apk does not exist
    // locally.
    EXPECT_EQ(Run(CToolsWorker::kRestore, {Apk("video.apk"), local / "gone.apk", Apk("music.apk")}), CToolsWorker::Outcome::Failed);
    // Failed items count as done too, so the list still ends at 3/3.
    EXPECT_EQ(progress.back(), "3/3 music.apk");
    ASSERT_EQ(failures.size(), 3u);
    EXPECT_EQ(failures[0].name, "video.apk");
    EXPECT_EQ(failures[0].why, "平板的存储空间不足。请删除一些文件或不用的应用后重试。");
    EXPECT_TRUE(failures[0].answered);
    EXPECT_EQ(failures[1].name, "gone.apk");
    EXPECT_EQ(failures[1].why, "安装包文件无法读取，请检查文件后重试");
    EXPECT_EQ(failures[1].adb_failure, 451);

    // Clears the install fault so that the next failure can come only from the unplugged tablet.
    tablet.State().SetFaults({});
    tablet.Unplug();
    // Waits until adb has dropped the tablet, so the run does not start against a stale device
    // entry.
    ASSERT_TRUE(adb.WaitForDevices({}));
    EXPECT_EQ(Run(CToolsWorker::kBatchInstall, {Apk("video.apk"), Apk("music.apk")}), CToolsWorker::Outcome::Failed);
    // The first item is counted as done although it failed, and the second is never reported.
    EXPECT_EQ(progress.back(), "1/2 video.apk");
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_EQ(failures[0].adb_failure, 452);  // no tablet, in adb's words
    tablet.Plug();
    // With the tablet back, the outcome below is due to the cancel event and not to a missing
    // device.
    ASSERT_TRUE(adb.WaitForDevices({tablet.Serial() + "\tdevice"}));

    cancel.Set();
    EXPECT_EQ(Run(CToolsWorker::kRestore, {Apk("video.apk")}), CToolsWorker::Outcome::Cancelled);
    // The event was set before the run, so no item was begun or reported.
    EXPECT_TRUE(progress.empty());
}

}  // namespace
