/*
 * Runs PackageDelivery against a real adb and a simulated tablet, from a folder scan through
 * preparation to installation. Each test puts files into a download folder, queues work under a
 * row ticket and then waits. The delivery answers through its view, which turns each callback into
 * a short text note, and the tests poll for the exact note they expect. File checks follow the
 * note, because the work may still be running before it arrives.
 */
#include "store/PackageDelivery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <vector>

#include "store/DownloadTaskMan.h"
#include "tests/support/TabletRig.h"
#include "tests/support/WaitUntil.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace {

using store::PackageDelivery;
using store::PackageRow;

// What the delivery told its page, written down as it came.
class RecordingView final : public store::PackageDeliveryView {
public:
    void ScanFound(std::uint64_t, PackageRow package) override { Note("found " + package.label); }
    // A set holds each entry once, so the number noted is that of distinct packages shown.
    void ScanEnded(std::uint64_t, std::set<std::string> shown) override { Note("scanned " + std::to_string(shown.size())); }
    // Only the file name is noted, which keeps the expected texts free of the temporary folder's
    // path. The suffix makes a plain HTTP preparation a different note from an HTTPS one.
    void Prepared(store::RowTicket row, PackageRow package, bool over_plain_http) override {
        Note("prepared " + std::to_string(row) + " " + std::filesystem::path(package.path).filename().string() +
             (over_plain_http ? " over http" : ""));
    }
    void PackageRefused(store::RowTicket row, const std::string& package) override { Note("refused " + std::to_string(row) + " " + package); }
    void NoTabletForInstall(store::RowTicket row) override { Note("no tablet " + std::to_string(row)); }
    void InstallStarted(store::RowTicket row) override { Note("installing " + std::to_string(row)); }
    // A verdict other than Installed adds " failed", so a test that waits for "installed 7" cannot
    // be satisfied by a failed installation.
    void InstallEnded(store::RowTicket row, const std::string&, const devicelink::InstallResult& result) override {
        Note("installed " + std::to_string(row) + (result.verdict == devicelink::InstallVerdict::Installed ? "" : " failed"));
    }
    void InstallsDone() override { Note("done"); }

    // Returns a copy taken under the lock, so a test can search or print it while further
    // callbacks add notes.
    std::vector<std::string> Notes() {
        std::lock_guard guard(lock_);
        return notes_;
    }
    // Compares whole notes, not parts: "prepared 1 com.example.demo.apk over http" does not count
    // as "prepared 1 com.example.demo.apk".
    bool Told(const std::string& note) {
        const auto notes = Notes();
        return std::find(notes.begin(), notes.end(), note) != notes.end();
    }

private:
    void Note(std::string note) {
        std::lock_guard guard(lock_);
        notes_.push_back(std::move(note));
    }
    // Guards notes_, which callbacks may extend from another thread while the test's thread polls.
    std::mutex lock_;
    std::vector<std::string> notes_;
};

// The real adb and aapt, a download folder, the task store; no window.
class PackageDeliveryTest : public ::testing::Test {
protected:
    // The tools have to be in the program folder before a test builds its delivery, and the
    // download folder has to exist because copying a file into it does not create it.
    void SetUp() override {
        rig.adb.Program().Install("aapt", "/usr/bin/aapt");
        rig.adb.Program().Install("7z", "/usr/bin/7z");
        std::filesystem::create_directories(downloads);
    }
    static std::string Apk(const std::string& name) { return std::string(TEST_APK_DIR) + "/" + name; }

    testsupport::TabletRig rig;
    // Declared before downloads and tasks, which are both initialised from it. The delivery itself
    // is a local of each test, so it is destroyed before the view and the task store it was given.
    testsupport::TempFolder folder;
    std::string downloads = folder / "download/apk";
    store::CDownloadTaskMan tasks{folder / "dlinfo.db"};
    RecordingView view;
};

// The folder's packages are read, named by their labels, and the scan's end counts them.
TEST_F(PackageDeliveryTest, TheFolderScanFindsItsPackages) {
    for (const char* name : {"demo.apk", "notes.apk"}) std::filesystem::copy_file(Apk(name), downloads + "/" + name);
    // A third file that cannot be read as a package: the scan must get past it and still end with
    // a count of 2.
    testsupport::WriteFile(downloads + "/broken.apk", "not a zip");
    PackageDelivery delivery(view, tasks);
    delivery.ScanFolder(downloads);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view.Told("scanned 2"); }, 30000)) << testing::PrintToString(view.Notes());
    EXPECT_TRUE(view.Told("found Notes"));
}

// A finished download is renamed after its package, installed, and the queue says it is done.
TEST_F(PackageDeliveryTest, AFinishedDownloadIsPreparedThenInstalled) {
    auto tablet = rig.Tablet("1-1", true);
    ASSERT_TRUE(tablet->Start());
    // The installation needs a tablet that adb already lists as ready, so nothing is queued before
    // that.
    ASSERT_TRUE(rig.adb.WaitForDevices({tablet->Serial() + "\tdevice"}));
    const std::string fetched = downloads + "/download-1.apk";
    std::filesystem::copy_file(Apk("demo.apk"), fetched);
    PackageDelivery delivery(view, tasks);
    delivery.Start();
    // The link is HTTPS and the promised name is the package's own, so the expected note has no
    // suffix and the file changes from download-1.apk to com.example.demo.apk.
    delivery.QueuePreparation(7, fetched, "https://127.0.0.1:1/demo.apk", "com.example.demo");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view.Told("prepared 7 com.example.demo.apk"); }, 30000))
        << testing::PrintToString(view.Notes());
    EXPECT_TRUE(std::filesystem::exists(downloads + "/com.example.demo.apk"));
    delivery.QueueInstall(7, downloads + "/com.example.demo.apk");
    EXPECT_TRUE(delivery.IsQueuedForInstall(7));
    // The queue's closing note is awaited first; the row's own notes must be there by then and are
    // checked without further waiting.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view.Told("done"); }, 60000)) << testing::PrintToString(view.Notes());
    EXPECT_TRUE(view.Told("installing 7"));
    EXPECT_TRUE(view.Told("installed 7"));
    EXPECT_TRUE(tablet->State().Package("com.example.demo"));
    EXPECT_FALSE(delivery.InstallsPending());
}

// A download over plain HTTP is prepared for the user's word; one that is another package
// than the store named is deleted and never prepared, whatever the link.
TEST_F(PackageDeliveryTest, WhatThePackageIsDecidesItsWay) {
    // The number in each expected note is the case's position, since the ticket is raised before
    // each one. Case 2 shows that the scheme's letter case does not matter. Case 5 promises a name
    // that merely begins with the real one, so names must match in full. A refusal reports the
    // name found in the package, not the promised one.
    const struct {
        const char* url;
        const char* promised;
        std::string told;
        bool kept;
    } cases[] = {
        {"http://127.0.0.1:1/a.apk", "", "prepared 1 com.example.demo.apk over http", true},
        {"HTTP://127.0.0.1:1/a.apk", "com.example.demo", "prepared 2 com.example.demo.apk over http", true},
        {"https://127.0.0.1:1/a.apk", "", "prepared 3 com.example.demo.apk", true},
        {"https://127.0.0.1:1/a.apk", "com.example.other", "refused 4 com.example.demo", false},
        {"http://127.0.0.1:1/a.apk", "com.example.demo.evil", "refused 5 com.example.demo", false},
    };
    PackageDelivery delivery(view, tasks);
    delivery.Start();
    store::RowTicket row = 0;
    for (const auto& c : cases) {
        ++row;
        const std::string fetched = downloads + "/download-" + std::to_string(row) + ".apk";
        // Clears what the case before left under the final name. Without this, case 3's kept file
        // would still exist in case 4, where none is expected.
        std::filesystem::remove(downloads + "/com.example.demo.apk");
        std::filesystem::copy_file(Apk("demo.apk"), fetched);
        delivery.QueuePreparation(row, fetched, c.url, c.promised);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return view.Told(c.told); }, 30000)) << c.told << testing::PrintToString(view.Notes());
        EXPECT_EQ(std::filesystem::exists(downloads + "/com.example.demo.apk"), c.kept) << c.told;
        // The fetched name is gone either way: renamed when the package is kept, deleted when it
        // is refused.
        EXPECT_FALSE(std::filesystem::exists(fetched)) << c.told;
    }
}

}  // namespace
