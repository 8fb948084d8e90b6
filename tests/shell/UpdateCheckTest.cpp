#include "shell/UpdateCheck.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <ctime>
#include <thread>

#include "common/UpdateStamp.h"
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

}  // namespace
