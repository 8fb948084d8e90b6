// `make install` into a prefix that is then made read-only, and the installed RiderIruv run from
// it: start-up goes through, and everything it writes lands in the user's data folder.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <set>
#include <string>

#include "common/ProcessHelpers.h"
#include "platform/ChildProcess.h"
#include "platform/WindowEndpoint.h"
#include "platform/WindowMessages.h"
#include "shell/SingleInstance.h"
#include "tests/support/Loopback.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

namespace fs = std::filesystem;

std::set<std::string> Listing(const std::string& folder) {
    std::set<std::string> paths;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) paths.insert(entry.path().string());
    return paths;
}

void TakeWriteBits(const std::string& folder) {
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                                                 fs::perm_options::remove);
    fs::permissions(folder, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write, fs::perm_options::remove);
}

int RunToEnd(std::vector<std::string> argv) {
    platform::SpawnRequest request;
    request.argv = std::move(argv);
    auto child = platform::ChildProcess::Spawn(request);
    if (!child || !child->Wait(120000)) return -1;
    const auto status = child->WaitStatus();
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

TEST(InstalledProgramTest, RunsFromAReadOnlyPrefixAndWritesOnlyIntoItsDataFolder) {
    testsupport::TempFolder root;
    const std::string prefix = root / "prefix";
    ASSERT_EQ(RunToEnd({CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", prefix}), 0);
    ASSERT_TRUE(fs::exists(prefix + "/share/applications/RiderIruv.desktop"));
    ASSERT_TRUE(fs::exists(prefix + "/share/icons/hicolor/scalable/apps/rideriruv.svg"));
    TakeWriteBits(prefix);
    const auto installed = Listing(prefix);

    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all);
    fs::create_directories(root / "sysfs");
    fs::create_directories(root / "tmp");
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
    platform::SpawnRequest request;
    request.argv = {prefix + "/bin/RiderIruv"};
    auto program = platform::ChildProcess::Spawn(request);
    ASSERT_TRUE(program);
    const auto window = platform::WindowEndpointClient::FindWithRetries(shell::kMainWindowClass, 300, 100);
    ASSERT_TRUE(window) << "the installed program shows no main window";
    const std::string data = root / "home/.local/share/RiderIruv";
    EXPECT_TRUE(testsupport::WaitUntil([&] { return fs::exists(data + "/RiderIruv.ini"); }));
    EXPECT_TRUE(window->PostMessage(platform::WM_COMMAND, 1, 0));  // the updater's "close now"
    EXPECT_TRUE(program->Wait(30000));
    shell::KillAdbProcesses();  // the adb server it started

    struct stat st {};
    ASSERT_EQ(::stat(data.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_NE(testsupport::ReadFile(data + "/RiderIruv.ini").find("[driver]"), std::string::npos);
    EXPECT_EQ(Listing(prefix), installed);
    fs::permissions(prefix, fs::perms::owner_all, fs::perm_options::add);
    for (const auto& entry : fs::recursive_directory_iterator(prefix))
        if (!entry.is_symlink()) fs::permissions(entry.path(), fs::perms::owner_write, fs::perm_options::add);
}

}  // namespace
