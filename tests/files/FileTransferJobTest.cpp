/*
 * Runs pulls and pushes between a temporary PC folder and a simulated tablet behind a real adb
 * server, then checks the search for the card's folder and the numbering of free names. The
 * fixture starts the tablet, keeps its feature text and plants files in the tablet's state; a
 * transfer test then opens a sync session, runs PullToPc or PushToTablet, and compares the report
 * with what now lies on the receiving side. Callbacks link job and test: progress and conflict
 * questions come out, answers and a cancel flag go in. The FreeName test needs neither adb nor a
 * tablet.
 */
#include "files/FileTransferJob.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "devicelink/AdbHost.h"
#include "files/StorageRoots.h"
#include "tests/support/ProfileTablet.h"
#include "tests/support/RealAdb.h"
#include "tests/support/TempFolder.h"
#include "tools/storeserver/StoreServer.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace {

namespace fs = std::filesystem;
using devicelink::RemoteEntry;
using files::Conflict;
using files::TransferCallbacks;
using files::TransferReport;
using tabletsim::TabletProfile;

// 1,048,579 bytes: an odd size, so a copy in blocks of any even length ends with a short block
// that must arrive too.
const std::string kPhoto = storeserver::GeneratedResource(9, (1 << 20) + 3);

// A real adb server and one simulated tablet of a profile, with a camera folder that has odd
// names, an empty folder and a deep one.
class FileTransferJobTest : public ::testing::TestWithParam<TabletProfile> {
protected:
    // A fatal assertion here keeps the test body from running, so the tests may use `tablet`
    // without checking it.
    void SetUp() override {
        tablet = testsupport::StartTabletOn(adb, GetParam());
        ASSERT_TRUE(tablet);
        // Asked once the tablet is on the server, because the query names its serial; every
        // session of the test is then built with this same text.
        features = host.Query("host-serial:" + tablet->Serial() + ":features").text;
        auto& state = tablet->State();
        state.PutFile("/sdcard/DCIM/Camera/IMG_0001.jpg", kPhoto);
        // A fixed time in whole seconds, which the pull test expects to find as st_mtime on the
        // PC's copy.
        state.SetFileTime("/sdcard/DCIM/Camera/IMG_0001.jpg", 1767225600);
        state.PutFile("/sdcard/DCIM/Camera/it's a \"test\" 照片.jpg", "quoted");
        state.PutFile("/sdcard/DCIM/Camera/line\nbreak.txt", "two lines");
        // 251 letters and ".txt" make 255 bytes, the longest name common Linux file systems take.
        // Nothing can be appended to such a name, not even for a temporary file.
        state.PutFile("/sdcard/DCIM/Camera/" + std::string(251, 'l') + ".txt", "long");
        state.PutFile("/sdcard/DCIM/deep/a/b/c/d.txt", "deep");
        // No file lies below this folder, so it reaches the PC only if the job creates folders for
        // their own sake.
        state.MakeFolder("/sdcard/DCIM/empty");
    }
    // Opens a new sync connection at each call and hands it to the caller. Tests that run a second
    // transfer take a second session, so the state in which the first one ended does not matter.
    std::unique_ptr<devicelink::SyncSession> Session() {
        return std::make_unique<devicelink::SyncSession>(host.OpenSync(tablet->Serial()), features);
    }
    // Listing entries made by hand: the leading octal digits 04 mean a folder and 010 a regular
    // file, the rest are permissions. The time is left at 0.
    static RemoteEntry Folder(const std::string& name) { return {name, 040771, 0, 0}; }
    // The size is whatever the test claims and is not looked up on the tablet, which lets a test
    // name a file that is not there.
    static RemoteEntry File(const std::string& name, std::uint64_t size) { return {name, 0100644, size, 0}; }

    // The order of these members matters: `host` takes its port from `adb`, and as members are
    // destroyed in reverse, the tablet goes before the server it is attached to.
    testsupport::RealAdb adb;
    devicelink::AdbHostClient host{adb.ServerPort()};
    std::unique_ptr<tabletsim::SimulatedTablet> tablet;
    std::string features;
    testsupport::TempFolder pc;
};

// Paths of files and folders at any depth, relative to `folder`. An empty set therefore means that
// nothing at all is left there; a folder that does not exist throws.
std::set<std::string> Tree(const std::string& folder) {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) paths.insert(fs::relative(entry.path(), folder).string());
    return paths;
}

// A folder comes over whole, names and all, every file with its time, and no part file stays;
// the progress ends at the job's whole size.
TEST_P(FileTransferJobTest, AFolderIsPulledWhole) {
    auto session = Session();
    files::TransferProgress last;
    TransferCallbacks callbacks;
    // Each call overwrites `last`, so after the pull it holds the final report.
    callbacks.progress = [&](const files::TransferProgress& progress) { last = progress; };
    const TransferReport report = files::PullToPc(*session, "/sdcard", {Folder("DCIM")}, pc.Path(), callbacks);
    EXPECT_TRUE(report.complete) << static_cast<int>(report.failure) << " " << report.tablet_words << " " << report.path;
    EXPECT_TRUE(report.skipped.empty());
    // The photo, the three oddly named files and d.txt; the empty folder is not counted as moved.
    EXPECT_EQ(report.moved.size(), 5u);
    const std::string camera = pc / "DCIM/Camera/";
    // Compared inside EXPECT_TRUE so that a mismatch does not print two strings of a megabyte
    // each.
    EXPECT_TRUE(testsupport::ReadFile(camera + "IMG_0001.jpg") == kPhoto);
    EXPECT_EQ(testsupport::ReadFile(camera + "it's a \"test\" 照片.jpg"), "quoted");
    EXPECT_EQ(testsupport::ReadFile(camera + "line\nbreak.txt"), "two lines");
    EXPECT_EQ(testsupport::ReadFile(camera + std::string(251, 'l') + ".txt"), "long");
    EXPECT_EQ(testsupport::ReadFile(pc / "DCIM/deep/a/b/c/d.txt"), "deep");
    EXPECT_TRUE(fs::is_directory(pc / "DCIM/empty"));
    struct stat info {};
    ASSERT_EQ(::stat((camera + "IMG_0001.jpg").c_str(), &info), 0);
    EXPECT_EQ(info.st_mtime, 1767225600);
    for (const auto& path : Tree(pc.Path())) EXPECT_FALSE(path.ends_with(".part")) << path;
    // The lengths of "quoted", "two lines", "long" and "deep" added to the photo: 1,048,579 + 23 =
    // 1,048,602. Folders add nothing.
    const std::uint64_t total = kPhoto.size() + 6 + 9 + 4 + 4;
    EXPECT_EQ(last.total, total);
    EXPECT_EQ(last.done, total);
}

// A name already on the PC is replaced, skipped or kept beside as the user answers.
TEST_P(FileTransferJobTest, ANameThatExistsAsksFirst) {
    const std::string photo = "IMG_0001.jpg";
    // "older" survives under its own name for Skip and KeepBoth; only Replace puts the tablet's
    // photo there.
    const struct {
        Conflict answer;
        std::string kept_as;  // where the tablet's photo lands; empty: nowhere
        bool old_stays;
    } cases[] = {{Conflict::Replace, photo, false}, {Conflict::Skip, "", true}, {Conflict::KeepBoth, "IMG_0001 (2).jpg", true}};
    for (const auto& c : cases) {
        // The folder is rebuilt for each answer; otherwise the "IMG_0001 (2).jpg" or the photo of
        // one round would change what the next one meets.
        fs::remove_all(pc / "got");
        fs::create_directories(pc / "got");
        testsupport::WriteFile(pc / ("got/" + photo), "older");
        auto session = Session();
        std::vector<std::string> asked;
        TransferCallbacks callbacks;
        callbacks.conflict = [&](const std::string& target) {
            asked.push_back(target);
            return c.answer;
        };
        const auto report = files::PullToPc(*session, "/sdcard/DCIM/Camera", {File(photo, kPhoto.size())}, pc / "got", callbacks);
        EXPECT_TRUE(report.complete) << static_cast<int>(report.failure) << " " << report.tablet_words << " " << report.path;
        // One question for one file, and it gives the full PC path of the existing file rather
        // than the bare name.
        EXPECT_EQ(asked, std::vector<std::string>{pc / ("got/" + photo)});
        if (!c.kept_as.empty()) {
            EXPECT_TRUE(testsupport::ReadFile(pc / ("got/" + c.kept_as)) == kPhoto) << c.kept_as;
        }
        EXPECT_EQ(testsupport::ReadFile(pc / ("got/" + photo)) == "older", c.old_stays);
        // A skipped file is listed in the report, yet the job still counts as complete.
        EXPECT_EQ(report.skipped.size(), c.answer == Conflict::Skip ? 1u : 0u);
    }
}

// A PC folder that cannot take the file (a file stands where it should be) ends the job, told
// as the PC's failure with the path; the tablet's refusal is told with its words.
TEST_P(FileTransferJobTest, FailuresAreToldWithWhatFailed) {
    testsupport::WriteFile(pc / "not a folder", "x");
    auto session = Session();
    // No file can be made below a regular file, so the PC side fails whatever the tablet sends.
    // The empty callbacks show that a job runs without progress, conflict or cancel handlers.
    const auto local = files::PullToPc(*session, "/sdcard/DCIM/Camera", {File("IMG_0001.jpg", kPhoto.size())}, pc / "not a folder", {});
    EXPECT_FALSE(local.complete);
    EXPECT_EQ(local.failure, files::TransferFailure::PcFailed);
    EXPECT_EQ(local.path, pc / "not a folder/IMG_0001.jpg");

    auto again = Session();
    // The entry claims 10 bytes for a file the tablet does not hold, as when a file vanishes after
    // it was listed. The refusal must come back as such and leave no empty gone.jpg.
    const auto refused = files::PullToPc(*again, "/sdcard/DCIM/Camera", {File("gone.jpg", 10)}, pc.Path(), {});
    EXPECT_EQ(refused.failure, files::TransferFailure::TabletRefused);
    EXPECT_NE(refused.tablet_words.find("No such file"), std::string::npos) << refused.tablet_words;
    EXPECT_FALSE(fs::exists(pc / "gone.jpg"));
}

// A cancel in the middle of a file leaves neither the file nor its part.
TEST_P(FileTransferJobTest, ACancelledPullLeavesNoHalfFile) {
    tablet->State().PutFile("/sdcard/big.bin", storeserver::GeneratedResource(3, 8 << 20));
    auto session = Session();
    // The job gets only a pointer to this flag, so the flag has to outlive the call.
    std::atomic<bool> cancel{false};
    TransferCallbacks callbacks;
    callbacks.cancel = &cancel;
    callbacks.progress = [&](const files::TransferProgress& progress) {
        // Neither the start (0) nor the end (8,388,608) sets the flag, so the cancel falls inside
        // the file. A job that reported progress only at those two points would never be cancelled
        // and the test would fail.
        if (progress.done > 0 && progress.done < progress.total) cancel = true;
    };
    const auto report = files::PullToPc(*session, "/sdcard", {File("big.bin", 8 << 20)}, pc.Path(), callbacks);
    EXPECT_TRUE(report.cancelled);
    EXPECT_FALSE(report.complete);
    EXPECT_TRUE(Tree(pc.Path()).empty()) << testing::PrintToString(Tree(pc.Path()));
}

// Files and folders of the PC arrive on the tablet whole (an empty folder through the folder
// maker), with their times; a link is not followed; a name there is kept beside when asked.
TEST_P(FileTransferJobTest, FilesAndFoldersArePushedWhole) {
    fs::create_directories(pc / "Trip/day 1");
    fs::create_directories(pc / "Trip/nothing yet");
    testsupport::WriteFile(pc / "Trip/day 1/photo.jpg", kPhoto);
    testsupport::WriteFile(pc / "notes 'n' more.txt", "notes");
    // The target exists on the PC, so a job that followed the link would have something to push;
    // instead the link must appear among the skipped, with its path relative to the pushed
    // folder's parent.
    fs::create_symlink("/etc/passwd", pc / "Trip/link");
    std::vector<std::string> made;
    auto session = Session();
    const auto report = files::PushToTablet(*session, {pc / "Trip", pc / "notes 'n' more.txt"}, "/sdcard/Download",
                                            [&](const std::string& folder) {
                                                made.push_back(folder);
                                                tablet->State().MakeFolder(folder);
                                                return true;
                                            },
                                            {});
    EXPECT_TRUE(report.complete) << static_cast<int>(report.failure) << " " << report.tablet_words << " " << report.path;
    EXPECT_EQ(report.skipped, std::vector<std::string>{"Trip/link"});
    auto& state = tablet->State();
    EXPECT_TRUE(state.File("/sdcard/Download/Trip/day 1/photo.jpg") == kPhoto);
    EXPECT_EQ(state.File("/sdcard/Download/notes 'n' more.txt"), std::optional<std::string>("notes"));
    // "Trip" and "day 1" never pass through the folder maker: they come into being with the photo
    // pushed below them. Only a folder without content needs the call.
    EXPECT_EQ(made, std::vector<std::string>{"/sdcard/Download/Trip/nothing yet"});
    struct stat info {};
    ASSERT_EQ(::stat((pc / "Trip/day 1/photo.jpg").c_str(), &info), 0);
    EXPECT_EQ(state.FileTime("/sdcard/Download/Trip/day 1/photo.jpg"), info.st_mtime);

    TransferCallbacks keep_both;
    keep_both.conflict = [](const std::string&) { return Conflict::KeepBoth; };
    auto again = Session();
    // No folder maker is given, since the list holds a single file. The first push left the same
    // name there, which is what raises the conflict.
    EXPECT_TRUE(files::PushToTablet(*again, {pc / "notes 'n' more.txt"}, "/sdcard/Download", {}, keep_both).complete);
    EXPECT_EQ(state.File("/sdcard/Download/notes 'n' more.txt"), std::optional<std::string>("notes"));
    EXPECT_EQ(state.File("/sdcard/Download/notes 'n' more (2).txt"), std::optional<std::string>("notes"));
}

// A cancelled push leaves nothing of the file it was in the middle of.
TEST_P(FileTransferJobTest, ACancelledPushLeavesNothingHalfWritten) {
    testsupport::WriteFile(pc / "big.bin", storeserver::GeneratedResource(4, 8 << 20));
    std::atomic<bool> cancel{false};
    TransferCallbacks callbacks;
    callbacks.cancel = &cancel;
    callbacks.progress = [&](const files::TransferProgress& progress) {
        if (progress.done > 0 && progress.done < progress.total) cancel = true;
    };
    {
        auto session = Session();
        const auto report = files::PushToTablet(*session, {pc / "big.bin"}, "/sdcard", {}, callbacks);
        EXPECT_TRUE(report.cancelled);
    }
    auto check = Session();
    const auto entry = check->Stat("/sdcard/big.bin");
    // Two separate answers: the optional says that the tablet replied, Exists() says whether the
    // file is there. Testing only the second would not tell a missing file from a broken session.
    ASSERT_TRUE(entry);
    EXPECT_FALSE(entry->Exists());
}

// The profile's name becomes the end of the test's name; GoogleTest wants it unique and made of
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Profiles, FileTransferJobTest, ::testing::Values(TabletProfile::kLegacy, TabletProfile::kModern),
                         [](const auto& test) { return std::string(tabletsim::TraitsOf(test.param).name); });

// The card's folder is where the tablet mounts its volume; a tablet without a card, or one
// that shows its card only as the shared storage, has none.
TEST(StorageRoots, TheCardIsFoundWhereTheTabletHasIt) {
    testsupport::RealAdb adb;
    const devicelink::AdbHostClient host(adb.ServerPort());
    // An empty optional is the expected result for a tablet without a card folder, not an error.
    const struct {
        TabletProfile profile;
        std::optional<std::string> card;
    } cases[] = {{TabletProfile::kNougat, "/storage/3A4B-1C2D"}, {TabletProfile::kModern, std::nullopt}, {TabletProfile::kLegacy, std::nullopt}};
    for (const auto& c : cases) {
        const auto started = testsupport::StartTabletOn(adb, c.profile);
        ASSERT_TRUE(started);
        tabletsim::SimulatedTablet& tablet = *started;
        devicelink::SyncSession session(host.OpenSync(tablet.Serial()), host.Query("host-serial:" + tablet.Serial() + ":features").text);
        EXPECT_EQ(files::FindSdCard(session), c.card) << tabletsim::TraitsOf(c.profile).name;
    }
}

TEST(FreeName, CountsPastTheTakenOnes) {
    // "a.jpg" itself is not in the set and still gets a number: FreeName does not try the plain
    // name, so it is for callers that already know the name is taken.
    const std::set<std::string> taken = {"a (2).jpg", "a (3).jpg", "notes (2)"};
    const auto is_taken = [&](const std::string& name) { return taken.count(name) > 0; };
    // 2 and 3 are taken, so 4 is the first free number.
    EXPECT_EQ(files::FreeName("a.jpg", is_taken), "a (4).jpg");
    EXPECT_EQ(files::FreeName("notes", is_taken), "notes (3)");
    // A leading dot starts the name, not an extension, so the number goes at the end. In the next
    // case only the part after the last dot counts as the extension.
    EXPECT_EQ(files::FreeName(".hidden", is_taken), ".hidden (2)");
    EXPECT_EQ(files::FreeName("archive.tar.gz", is_taken), "archive.tar (2).gz");
    // The longest names keep within a name's 255 bytes, cut at a character's edge.
    const std::string longest = files::FreeName(std::string(251, 'w') + ".jpg", is_taken);
    // " (2)" and ".jpg" take 4 bytes each, which leaves 255 - 8 = 247 for the stem.
    EXPECT_EQ(longest, std::string(247, 'w') + " (2).jpg");
    std::string han;
    // Each character is 3 bytes in UTF-8. The stem may again keep 247 bytes; 82 characters fill
    // 246, so the whole name ends at 254 bytes and not at 255.
    for (int i = 0; i < 83; ++i) han += "照";  // 249 bytes
    std::string kept;
    for (int i = 0; i < 82; ++i) kept += "照";  // 246 bytes: 247 would split a character
    EXPECT_EQ(files::FreeName(han + ".jpg", is_taken), kept + " (2).jpg");
}

}  // namespace
