#include "shell/UpdateCheck.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <ctime>
#include <thread>

#include "common/UpdateStamp.h"
#include "platform/ChildProcess.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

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
};

TEST_F(UpdateCheckTest, CheckingNowStartsRefresherWithSAndStamps) {
    shell::CheckForUpdateNow();
    ASSERT_TRUE(EventuallyRan());
    EXPECT_EQ(Ran(), "started /s\n");
    EXPECT_EQ(shell::DaysSinceUpdateCheck(), 0);
}

TEST_F(UpdateCheckTest, TheAutomaticCheckRunsOnlyAfterFourDays) {
    ASSERT_TRUE(shell::WriteStamp(shell::UpdateStampPath(), std::time(nullptr) - 2 * 86400));
    {
        shell::AutomaticUpdateCheck check;
        std::this_thread::sleep_for(std::chrono::milliseconds(shell::kAutomaticCheckDelayMs + 300));
    }
    EXPECT_EQ(Ran(), "");

    ASSERT_TRUE(shell::WriteStamp(shell::UpdateStampPath(), std::time(nullptr) - 4 * 86400));
    shell::AutomaticUpdateCheck check;
    ASSERT_TRUE(EventuallyRan());
    EXPECT_EQ(Ran(), "started \n");
    EXPECT_EQ(shell::DaysSinceUpdateCheck(), 0);
}

// While a Refresher runs (any program of the user by that file name: here a compiled
// stand-in, since processes are told by their executable), neither check starts another.
TEST_F(UpdateCheckTest, ARunningRefresherSuppressesBothChecks) {
    testsupport::TempFolder elsewhere;
    std::filesystem::copy_file(RUNNER_CHILD_PATH, elsewhere / "Refresher");
    platform::SpawnRequest request;
    request.argv = {elsewhere / "Refresher", "sleep", "60000"};
    auto running = platform::ChildProcess::Spawn(request);
    ASSERT_TRUE(running);
    ASSERT_TRUE(shell::WriteStamp(shell::UpdateStampPath(), std::time(nullptr) - 4 * 86400));

    shell::CheckForUpdateNow();
    {
        shell::AutomaticUpdateCheck check;
        std::this_thread::sleep_for(std::chrono::milliseconds(shell::kAutomaticCheckDelayMs + 300));
    }
    EXPECT_EQ(Ran(), "");
    EXPECT_EQ(shell::DaysSinceUpdateCheck(), 4);  // not stamped either
    running->Terminate();
}

}  // namespace
