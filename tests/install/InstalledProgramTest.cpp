// RiderIruv installed with `make install` into a prefix and run from there: from a read-only
// prefix everything it writes lands in the user's data folder; killed during downloads and
// started again, it finishes them and installs the packages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>

#include "devicelink/AdbHost.h"
#include "platform/ChildProcess.h"
#include "platform/ProfileFile.h"
#include "platform/WindowEndpoint.h"
#include "platform/WindowMessages.h"
#include "shell/SingleInstance.h"
#include "tests/support/HttpsStoreServer.h"
#include "tests/support/Loopback.h"
#include "tests/support/PrivateRuntime.h"
#include "tests/support/ProgramRuns.h"
#include "tests/support/RealAdb.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tools/storeserver/StoreServer.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace {

namespace fs = std::filesystem;
using testsupport::RunToEnd;
using testsupport::Start;

// The set is sorted, so two listings compare equal whatever order the folder was walked in. It
// holds paths, not contents: it shows what was added or removed.
std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) paths.insert(entry.path().string());
    return paths;
}

// Links are skipped because fs::permissions follows them and would change the target, which may
// lie outside the folder. The walk does not yield the folder itself, so that is done last. A mode
// of 0755 becomes 0555.
void TakeWriteBits(const std::string& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                                 fs::perm_options::remove);
    fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
}

TEST(InstalledProgramTest, RunsFromAReadOnlyPrefixAndWritesOnlyIntoItsDataFolder) {
    testsupport::TempFolder root;
    const std::string prefix = root / "prefix";
    ASSERT_EQ(RunToEnd({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix}), 0);
    // The entry starts the program of this prefix, whatever prefix the build was configured with.
    EXPECT_NE(testsupport::ReadFile(prefix + "/share/applications/RiderIruv.desktop").find("\nExec=" + prefix + "/bin/RiderIruv\n"),
              std::string::npos);
    ASSERT_TRUE(fs::exists(prefix + "/share/icons/hicolor/scalable/apps/rideriruv.svg"));
    EXPECT_FALSE(fs::exists(prefix + "/lib/RiderIruv/store-ca.pem")) << "the build's test authority is never installed";
    TakeWriteBits(prefix);
    // Taken before the program first runs, for comparison with the same listing after it has
    // ended.
    const auto installed = Listing(prefix);

    fs::create_directories(root / "run");
    // Sets exactly 0700, which the XDG rules ask of a runtime folder.
    fs::permissions(root / "run", fs::perms::owner_all);
    fs::create_directories(root / "sysfs");
    fs::create_directories(root / "tmp");
    // Set before Start, since the child inherits the environment. Home, runtime and temporary
    // folders all lie under root, away from those of the user running the test, and the unused
    // port keeps the program from a desktop's own adb server.
    testsupport::ScopedEnv env[] = {
        {"HOME", root / "home"},
        {"XDG_DATA_HOME", ""},
        {"XDG_CONFIG_HOME", ""},
        {"XDG_RUNTIME_DIR", root / "run"},
        {"TMPDIR", root / "tmp"},
        {"QT_QPA_PLATFORM", "offscreen"},
        {"DAVIRA_SYSFS_ROOT", root / "sysfs"},
        {"ANDROID_ADB_SERVER_PORT", std::to_string(testsupport::UnusedPort())},
        {"ADB_LOCAL_TRANSPORT_MAX_PORT", "5554"},
    };
    auto program = Start({prefix + "/bin/RiderIruv"});
    ASSERT_TRUE(program);
    const auto window = platform::WindowEndpointClient::FindWithRetries(common::kMainWindowClass, 300, 100);
    ASSERT_TRUE(window) << "the installed program shows no main window";
    const std::string data = root / "home/.local/share/RiderIruv";
    // The window may be up before the file is written, so its existence is waited for, not checked
    // once.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return fs::exists(data + "/RiderIruv.ini"); }));
    EXPECT_TRUE(window->PostMessage(platform::WM_COMMAND, 1, 0));  // the updater's "close now"
    EXPECT_TRUE(program->Wait(30000));
    // Has to come while env is still in scope, as it holds the port of the server meant here.
    devicelink::AdbHostClient().Command("host:kill");  // the adb server it started, on this test's port

    struct stat st {};
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    // The mask cuts off the file type bits that st_mode also carries; 0700 leaves the folder to
    // its owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(testsupport::ReadFile(data + "/RiderIruv.ini").find("[driver]"), std::string::npos);
    EXPECT_EQ(Listing(prefix), installed);
    // Entries of a folder without write permission cannot be deleted, so the rights go back before
    // the temporary folder is cleared. A failed ASSERT above leaves the test before this point.
    fs::permissions(prefix, fs::perms::owner_all, fs::perm_options::add);
    for (const auto& entry : fs::recursive_directory_iterator(prefix))
        if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
}

// Two store downloads queued for the next start; RiderIruv killed while both run, started
// again: both go on from their partial files, end byte-identical, are installed.
TEST(InstalledProgramTest, DownloadsSurviveAKill) {
    testsupport::TempFolder root;
    // An empty result means that the install failed. File names are appended to both folders
    // directly, so each must end in a slash.
    const std::string program_folder = testsupport::InstallBuild(CMAKE_COMMAND, BUILD_DIR, root / "prefix"), downloads = root / "downloads/";
    ASSERT_FALSE(program_folder.empty());
    fs::create_directories(downloads);
    // Written before the queue tool and the program start. Here the prefix stays writable and the
    // settings lie beside the program, unlike in the test above.
    platform::WritePrivateProfileString("download", "path", downloads, program_folder + "RiderIruv.ini");

    testsupport::ScopedEnv no_proxy[] = {{"http_proxy", ""}, {"ALL_PROXY", ""}};
    // A store with its own authority, installed beside the programs (RIDERIRUV_STORE_CA).
    testsupport::HttpsStoreServer server;
    fs::copy_file(TEST_STORE_CA, program_folder + "store-ca.pem");
    // Holds the server to 1 MiB a second; at full speed the downloads could be complete before the
    // kill.
    server.SetBytesPerSecond(1 << 20);
    const std::string large = std::string(TEST_APK_DIR) + "/large.apk", atlas = std::string(TEST_APK_DIR) + "/atlas.apk";
    server.AddFile("/apk/large.apk", large);
    server.AddFile("/apk/atlas.apk", atlas);
    ASSERT_EQ(RunToEnd({DOWNLOADQUEUE_PATH, "--queue-for", program_folder, server.Url("/apk/large.apk"), server.Url("/apk/atlas.apk")}), 0);

    testsupport::PrivateRuntime runtime;
    testsupport::RealAdb adb;
    testsupport::TempFolder sysfs;
    tabletsim::SimulatedTabletOptions options;
    options.adb_server_port = adb.ServerPort();
    // The tablet and the program, through DAVIRA_SYSFS_ROOT below, are given the same folder, so
    // the program looks for devices where the simulated one is set up.
    options.sysfs_root = sysfs.Path();
    tabletsim::SimulatedTablet tablet(options);
    ASSERT_TRUE(tablet.Start());
    // The line is the serial, a tab and the state. Waiting for it here means that adb already
    // knows the tablet when the program starts.
    ASSERT_TRUE(adb.WaitForDevices({tablet.Serial() + "\tdevice"}));
    testsupport::ScopedEnv env[] = {{"QT_QPA_PLATFORM", "offscreen"}, {"DAVIRA_SYSFS_ROOT", sysfs.Path()}};

    // Killed once both partial files hold a good part.
    const auto partial_bytes = [&] {
        // Only names ending in .df! count, so a download that has lost that ending drops out of
        // the list.
        std::vector<std::uintmax_t> sizes;
        for (const auto& entry : fs::directory_iterator(downloads))
            if (entry.path().string().ends_with(".df!")) sizes.push_back(entry.file_size());
        return sizes;
    };
    auto first = Start({program_folder + "RiderIruv"});
    ASSERT_TRUE(first);
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        const auto sizes = partial_bytes();
        // The count is checked as well because all_of is true for an empty list. Each file must
        // hold at least 262144 bytes (256 KiB), enough that going on differs clearly from starting
        // over.
        return sizes.size() == 2 && std::all_of(sizes.begin(), sizes.end(), [](std::uintmax_t size) { return size >= (256u << 10); });
    }, 60000));
    // The signal cannot be caught, so the program gets no chance to save anything: the second
    // start has only what was already on disk.
    first->Terminate();  // SIGKILL
    // The first process must be gone before the second starts, or both could work on the same
    // partial files.
    ASSERT_TRUE(first->Wait(10000));

    auto second = Start({program_folder + "RiderIruv"});
    ASSERT_TRUE(second);
    // Asks the simulated tablet, not the program, so it turns true only when both packages have
    // really arrived there.
    const auto installed = [&] {
        std::set<std::string> packages;
        for (const auto& package : tablet.State().Packages()) packages.insert(package.package);
        return packages.count("com.example.large") && packages.count("com.example.atlas");
    };
    EXPECT_TRUE(testsupport::WaitUntil(installed, 120000));
    // The finished file is named after its package, not after the address: large.apk becomes
    // com.example.large.apk. Compared inside EXPECT_TRUE, since EXPECT_EQ would print both whole
    // packages on a mismatch.
    EXPECT_TRUE(testsupport::ReadFile(downloads + "com.example.large.apk") == testsupport::ReadFile(large));
    EXPECT_TRUE(testsupport::ReadFile(downloads + "com.example.atlas.apk") == testsupport::ReadFile(atlas));
    // Counts requests that ask for a later part of a file: "bytes=262144-" counts, while
    // "bytes=0-" or a request without a range is a download from the start.
    int resumed = 0;
    for (const auto& head : server.RequestHeads())
        if (head.find("Range: bytes=") != std::string::npos && head.find("Range: bytes=0-") == std::string::npos) ++resumed;
    EXPECT_GE(resumed, 2) << "the second start did not go on from the partial files";

    // With no window found nothing is posted, and the wait below decides whether the program has
    // ended by itself.
    if (const auto window = platform::WindowEndpointClient::FindWithRetries(common::kMainWindowClass, 100, 100))
        window->PostMessage(platform::WM_COMMAND, 1, 0);
    EXPECT_TRUE(second->Wait(30000));
}

}  // namespace
