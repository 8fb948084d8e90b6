#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "common/DeviceFolderName.h"
#include "common/DirectoryTree.h"
#include "common/ProcessHelpers.h"
#include "common/SizeFormat.h"
#include "platform/ChildProcess.h"
#include "platform/FileIo.h"
#include "tests/support/DiagnosticsCapture.h"
#include "tests/support/ProgramRuns.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

TEST(DeviceFolderNameTest, OneFolderThatStaysInItsParent) {
    struct Case {
        std::string model;
        std::string folder;
    } cases[] = {
        {"SimTab 7 Pro", "SimTab 7 Pro"},
        {"平板 电脑", "平板 电脑"},
        {"  padded\t", "padded"},
        {"", "Unknow"},
        {"   ", "Unknow"},
        {".", "_"},
        {"..", "_"},
        {"../../etc", ".._.._etc"},
        {"a/b\\c", "a_b_c"},
        {std::string("nul\0byte", 8), "nul_byte"},
        {"esc\x1b[2J", "esc_[2J"},
        {"[model]", "[model_"},
        {"key=value", "key_value"},
        {";comment", "_comment"},
        {std::string(70, 'x'), std::string(64, 'x')},
        {std::string(62, 'x') + "平板", std::string(62, 'x')},  // no character is cut
        {"bad\xff", "bad\xef\xbf\xbd"},
    };
    for (const auto& c : cases) EXPECT_EQ(common::DeviceFolderName(c.model), c.folder) << c.model;
}

TEST(SizeFormatTest, KilobytesBelowAMebibyteAndTrueFiguresAbove4GiB) {
    struct Case {
        std::uint64_t size;
        const char* text;
    } cases[] = {
        {0, "0 K"}, {1023, "0 K"}, {1048575, "1023 K"}, {1048576, "1.00M"}, {5368709120ull, "5120.00M"}, {4294967296ull + 1048576, "4097.00M"},
    };
    for (const auto& c : cases) EXPECT_EQ(common::FormatListSize(c.size), c.text) << c.size;
}

TEST(SizeFormatTest, Kilobytes) {
    struct Case {
        std::uint32_t n;
        const char* text;
    } cases[] = {{1023, "1023KB"}, {1024, "1MB"}, {1048575, "1023MB"}, {1048576, "1.0GB"}, {3670016, "3.5GB"}};
    for (const auto& c : cases) EXPECT_EQ(common::FormatSizeKB(c.n), c.text) << c.n;
}

TEST(MakeDirectoryTreeTest, CreatesEveryMissingLevel) {
    testsupport::TempFolder folder;
    EXPECT_TRUE(common::MakeDirectoryTree(folder / "backup/设备 1/apps/"));
    EXPECT_TRUE(platform::IsDirectory(folder / "backup/设备 1/apps"));
    EXPECT_TRUE(common::MakeDirectoryTree(folder / "backup"));  // existing is fine
}

TEST(MakeDirectoryTreeTest, ReportsWhenThePathCannotBeMade) {
    testsupport::TempFolder folder;
    testsupport::WriteFile(folder / "file", "x");
    testsupport::DiagnosticsCapture diagnostics;
    EXPECT_FALSE(common::MakeDirectoryTree(folder / "file/sub"));
    EXPECT_EQ(diagnostics.Text(), "CreateDirectory " + (folder / "file/sub") + " Error!!!!!!!!!!!!\n");
}

TEST(ProcessHelpersTest, AdbNamesMatchLikeTheirWindowsForms) {
    struct Case {
        const char* name;
        bool adb;
    } cases[] = {{"adb", true},    {"ADB", true},   {"adb.exe", true}, {"myadb", true},
                 {"adbd", false},  {"bash", false}, {"readb", true},   {"adb.exe.old", true}};
    for (const auto& c : cases) EXPECT_EQ(common::IsAdbProcessName(c.name), c.adb) << c.name;
}

// Starts copies of a sleeping child under a name of the test's own.
class NamedSleepers {
public:
    // A process is found by the name of its program file, so the child program is copied under the
    // wanted name. The copy lies in a folder of this object's own, so it cannot clash with another
    // file of the same name.
    NamedSleepers(const std::string& name, int count) {
        const std::string program = folder_ / name;
        std::filesystem::copy_file(RUNNER_CHILD_PATH, program);
        for (int i = 0; i < count; ++i) {
            platform::SpawnRequest request;
            request.argv = {program, "sleep", "60000"};
            children.push_back(platform::ChildProcess::Spawn(request));
        }
    }
    // Runs also for children that a test has already ended. The folder is a member, so it is
    // removed only after this body has finished.
    ~NamedSleepers() {
        for (auto& child : children) child->Terminate();
    }
    std::vector<std::unique_ptr<platform::ChildProcess>> children;

private:
    testsupport::TempFolder folder_;
};

TEST(ProcessHelpersTest, CountsAndKillsProcessesByName) {
    NamedSleepers sleepers("Sleepy-Helper", 2);
    EXPECT_EQ(common::CountProcessesByName("sleepy-helper.EXE"), 2);
    EXPECT_EQ(common::CountProcessesByName("sleepy"), 0);

    common::KillChildrenMatching([](std::string_view name) { return name == "Sleepy-Helper"; });
    for (auto& child : sleepers.children) EXPECT_TRUE(child->Wait(5000));
    EXPECT_EQ(common::CountProcessesByName("Sleepy-Helper"), 0);
}

// Another program's process of the same name (here started through a shell that leaves it
// behind) is not ours to end.
TEST(ProcessHelpersTest, OnlyOurOwnChildrenAreEnded) {
    NamedSleepers ours("Sleepy-Helper", 1);
    testsupport::TempFolder folder;
    const std::string stranger = folder / "Sleepy-Helper";
    std::filesystem::copy_file(RUNNER_CHILD_PATH, stranger);
    const pid_t stranger_pid = testsupport::StartStranger({stranger, "sleep", "60000"});
    ASSERT_GT(stranger_pid, 0);

    common::KillChildrenMatching([](std::string_view name) { return name == "Sleepy-Helper"; });
    EXPECT_TRUE(ours.children[0]->Wait(5000));
    EXPECT_EQ(common::CountProcessesByName("Sleepy-Helper"), 1);
    ::kill(stranger_pid, SIGKILL);
    EXPECT_TRUE(testsupport::WaitUntil([] { return common::CountProcessesByName("Sleepy-Helper") == 0; }));
}

TEST(ProcessHelpersTest, TheCallerIsNeverCounted) {
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").filename();
    EXPECT_EQ(common::CountProcessesByName(self), 0);
}

TEST(ProcessHelpersTest, LaunchDetachedStartsWithoutWaiting) {
    testsupport::TempFolder folder;
    const std::string program = folder / "Rozivor";
    testsupport::WriteFile(program, "#!/bin/sh\necho started > \"$(dirname \"$0\")/marker\"\n");
    ::chmod(program.c_str(), 0755);
    EXPECT_FALSE(common::LaunchDetached(""));
    EXPECT_FALSE(common::LaunchDetached(folder / "missing"));
    EXPECT_TRUE(common::LaunchDetached(program));
    for (int i = 0; i < 250 && testsupport::ReadFile(folder / "marker").empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(testsupport::ReadFile(folder / "marker"), "started\n");
}

}  // namespace
