#include "shell/UpdateCheck.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <chrono>
#include <filesystem>
#include <ctime>
#include <thread>

#include "common/UpdateStamp.h"
#include "platform/ChildProcess.h"
#include "platform/ProcessList.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

// The Refreshers among this test's own children: the user's other processes are not looked at.
bool OwnRefresherRuns() {
    for (const auto& process : platform::ListOwnProcesses())
        if (process.parent == ::getpid() && process.name == "Refresher") return true;
    return false;
}

// A Refresher that writes down how it was started.
class UpdateCheckTest : public ::testing::Test {
protected:
    UpdateCheckTest() {
        testsupport::WriteFile(program / "Refresher", "#!/bin/sh\necho \"started $*\" >> \"$(dirname \"$0\")/refresher-ran\"\n");
        ::chmod((program / "Refresher").c_str(), 0755);
    }
    std::string Ran() const { return testsupport::ReadFile(program / "refresher-ran"); }
    bool EventuallyRan() const {
        return testsupport::WaitUntil([this] { return !Ran().empty(); }, 5000);
    }

    testsupport::ProgramFolder program;
    shell::RefresherStarter starter{OwnRefresherRuns};
};

TEST_F(UpdateCheckTest, CheckingNowStartsRefresherWithSAndStamps) {
    shell::CheckForUpdateNow(starter);
    ASSERT_TRUE(EventuallyRan());
    EXPECT_EQ(Ran(), "started /s\n");
    EXPECT_EQ(common::DaysSinceUpdateCheck(), 0);
}

TEST_F(UpdateCheckTest, TheAutomaticCheckRunsOnlyAfterFourDays) {
    ASSERT_TRUE(common::WriteStamp(common::UpdateStampPath(), std::time(nullptr) - 2 * 86400));
    {
        shell::AutomaticUpdateCheck check(starter);
        std::this_thread::sleep_for(std::chrono::milliseconds(shell::kAutomaticCheckDelayMs + 300));
    }
    EXPECT_EQ(Ran(), "");

    ASSERT_TRUE(common::WriteStamp(common::UpdateStampPath(), std::time(nullptr) - 4 * 86400));
    shell::AutomaticUpdateCheck check(starter);
    ASSERT_TRUE(EventuallyRan());
    EXPECT_EQ(Ran(), "started \n");
    EXPECT_EQ(common::DaysSinceUpdateCheck(), 0);
}

// Zombies among this process's children: ended, not yet reaped.
int OwnZombies() {
    int zombies = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string stat = testsupport::ReadFile(entry.path() / "stat");
        const auto after_name = stat.rfind(')');
        if (after_name == std::string::npos || after_name + 4 >= stat.size()) continue;
        char state = 0;
        int parent = 0;
        if (std::sscanf(stat.c_str() + after_name + 2, "%c %d", &state, &parent) == 2 && state == 'Z' && parent == ::getpid()) ++zombies;
    }
    return zombies;
}

// A Refresher that ends after the start's wait is reaped when it ends, not left a zombie
// until RiderIruv exits.
TEST_F(UpdateCheckTest, AFinishedRefresherIsReaped) {
    testsupport::WriteFile(program / "Refresher",
                           "#!/bin/sh\nsleep 1\necho \"started $*\" >> \"$(dirname \"$0\")/refresher-ran\"\n");
    shell::CheckForUpdateNow(starter);
    ASSERT_TRUE(EventuallyRan());
    EXPECT_TRUE(testsupport::WaitUntil([] { return OwnZombies() == 0; }, 3000)) << OwnZombies();
}

// While a Refresher runs (a program by that file name: here a compiled stand-in, since
// processes are told by their executable), neither check starts another.
TEST_F(UpdateCheckTest, ARunningRefresherSuppressesBothChecks) {
    testsupport::TempFolder elsewhere;
    std::filesystem::copy_file(RUNNER_CHILD_PATH, elsewhere / "Refresher");
    platform::SpawnRequest request;
    request.argv = {elsewhere / "Refresher", "sleep", "60000"};
    auto running = platform::ChildProcess::Spawn(request);
    ASSERT_TRUE(running);
    ASSERT_TRUE(common::WriteStamp(common::UpdateStampPath(), std::time(nullptr) - 4 * 86400));

    shell::CheckForUpdateNow(starter);
    {
        shell::AutomaticUpdateCheck check(starter);
        std::this_thread::sleep_for(std::chrono::milliseconds(shell::kAutomaticCheckDelayMs + 300));
    }
    EXPECT_EQ(Ran(), "");
    EXPECT_EQ(common::DaysSinceUpdateCheck(), 4);  // not stamped either
    running->Terminate();
}

}  // namespace
