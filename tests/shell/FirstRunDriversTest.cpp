#include "shell/FirstRunDrivers.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <sstream>

#include "tests/support/ProgramFolder.h"

namespace {

using shell::SetUpDrivers;
using testsupport::ReadFile;

TEST(DriverSetupTest, RunsOnceBothHelpersInOrder) {
    testsupport::ProgramFolder program;
    const std::string recorder = "#!/bin/sh\necho \"$(basename \"$0\") $* in $(pwd)\" >> \"$(dirname \"$0\")/ran\"\n";
    for (const char* name : {"VoduDedi", "BridgeSetup"}) {
        testsupport::WriteFile(program / name, recorder);
        ::chmod((program / name).c_str(), 0755);
    }
    SetUpDrivers();
    const std::string folder = program.Dir().substr(0, program.Dir().size() - 1);
    EXPECT_EQ(ReadFile(program / "ran"),
              "VoduDedi ./Drivers/QX_Driver/usbdrv.inf in " + folder + "\nBridgeSetup  in " + folder + "\n");
    EXPECT_EQ(ReadFile(program / "RiderIruv.ini"), "[driver]\r\nadb=1\r\n");
    SetUpDrivers();  // done once: nothing runs again
    const std::string ran = ReadFile(program / "ran");
    EXPECT_EQ(std::count(ran.begin(), ran.end(), '\n'), 2);
}

TEST(DriverSetupTest, SkippedByTheInstalledSettingAndRetriedWhenBridgeSetupIsMissing) {
    testsupport::ProgramFolder program;
    SetUpDrivers();  // neither helper exists
    EXPECT_EQ(ReadFile(program / "RiderIruv.ini"), "");
    testsupport::WriteFile(program / "Davira.cfg", "[driver]\r\nadb=1\r\n");
    testsupport::WriteFile(program / "BridgeSetup", "#!/bin/sh\ntouch \"$(dirname \"$0\")/ran\"\n");
    ::chmod((program / "BridgeSetup").c_str(), 0755);
    SetUpDrivers();
    EXPECT_EQ(ReadFile(program / "ran"), "");
    EXPECT_EQ(ReadFile(program / "RiderIruv.ini"), "");
}

// A helper that never ends holds the start up only for the wait given, and the set-up is
// not marked done.
TEST(DriverSetupTest, AHungHelperIsLeftBehind) {
    testsupport::ProgramFolder program;
    for (const char* name : {"VoduDedi", "BridgeSetup"}) {
        testsupport::WriteFile(program / name, "#!/bin/sh\necho $$ >> \"$(dirname \"$0\")/pids\"\nexec sleep 30\n");
        ::chmod((program / name).c_str(), 0755);
    }
    const auto start = std::chrono::steady_clock::now();
    SetUpDrivers(300);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    EXPECT_EQ(ReadFile(program / "RiderIruv.ini"), "");
    std::istringstream pids(ReadFile(program / "pids"));
    for (pid_t pid; pids >> pid;) ::kill(pid, SIGKILL);
}

}  // namespace
