/*
 * Runs a renamed copy of the helper program, finds it by pid among the listed processes and checks
 * that KillProcess acts only while pid and name both match.
 */
#include "platform/ProcessList.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "platform/ChildProcess.h"
#include "tests/support/TempFolder.h"

namespace {

TEST(ProcessListTest, ListsOwnProcessesByExecutableNameAndKills) {
    testsupport::TempFolder folder;
    const std::string program = folder / "uniq-proc-name";
    std::filesystem::copy_file(RUNNER_CHILD_PATH, program);
    platform::SpawnRequest request;
    request.argv = {program, "sleep", "60000"};
    auto child = platform::ChildProcess::Spawn(request);
    ASSERT_TRUE(child);

    const auto processes = platform::ListOwnProcesses();
    const auto named = [&](pid_t pid) {
        return std::find_if(processes.begin(), processes.end(), [&](const auto& p) { return p.pid == pid; });
    };
    ASSERT_NE(named(child->Pid()), processes.end());
    EXPECT_EQ(named(child->Pid())->name, "uniq-proc-name");
    EXPECT_NE(named(::getpid()), processes.end());

    // A pid that names another program now (the listed one ended and the number was
    // reused) is left alone.
    EXPECT_FALSE(platform::KillProcess({child->Pid(), "adb"}));
    // The child is still running, so the refused kill really sent nothing that ended it.
    EXPECT_FALSE(child->Wait(200));
    EXPECT_TRUE(platform::KillProcess(*named(child->Pid())));
    ASSERT_TRUE(child->Wait(5000));
    // The list is a snapshot from before the kill, so the entry is still found, but its process
    // has ended.
    EXPECT_FALSE(platform::KillProcess(*named(child->Pid())));
    // To kill(2), pid 0 means the caller's whole process group, which would include this test.
    EXPECT_FALSE(platform::KillProcess({0, "uniq-proc-name"}));
}

}  // namespace
