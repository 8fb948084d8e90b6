#include "devicelink/AdbClient.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <thread>

#include "common/ProcessHelpers.h"
#include "devicelink/AdbHost.h"
#include "platform/ChildProcess.h"
#include "platform/FileIo.h"
#include "platform/LoopbackSocket.h"
#include "platform/ProcessList.h"
#include "tests/support/DiagnosticsCapture.h"
#include "tests/support/Loopback.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ProgramRuns.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/StandInAdbServer.h"
#include "tests/support/WaitUntil.h"

namespace {

using devicelink::CAdbClient;
using process::kChildEndedMarker;

using testsupport::ScopedEnv;

bool IsRunning(pid_t pid) {
    const auto stat = platform::ReadWholeFile("/proc/" + std::to_string(pid) + "/stat");
    return stat && stat->find(") Z") == std::string::npos;
}

class AdbClientTest : public ::testing::Test {
protected:
    AdbClientTest() { program.Install("adb", RUNNER_CHILD_PATH); }
    std::string Recorded() const { return testsupport::ReadFile(program / "record"); }

    testsupport::ProgramFolder program;
    ScopedEnv record{"RUNNER_CHILD_RECORD", program / "record"};
    // A port of its own: the user's server on the usual one is none of the test's business.
    ScopedEnv port{"ANDROID_ADB_SERVER_PORT", std::to_string(testsupport::UnusedPort())};
};

TEST_F(AdbClientTest, RunsAdbFromTheProgramFolderWithTheArgumentText) {
    ScopedEnv reply("RUNNER_CHILD_ADB", "print 20000\\n");
    CAdbClient client;
    const auto text = client.RunCommand("forward tcp:20000 tcp:20000", platform::kInfinite);
    ASSERT_TRUE(text);
    EXPECT_EQ(*text, "20000\n" + std::string(kChildEndedMarker));
    EXPECT_EQ(Recorded(), "[forward][tcp:20000][tcp:20000]\n");
}

TEST_F(AdbClientTest, InstallApkJudgesByTheOutput) {
    using devicelink::InstallVerdict;
    struct Case {
        const char* output;
        InstallVerdict verdict;
    } cases[] = {
        {"print Performing Push Install\\nx.apk: 1 file pushed.\\nSuccess\\n", InstallVerdict::Installed},
        {"print Failure [INSTALL_FAILED_ALREADY_EXISTS]\\n", InstallVerdict::Installed},
        {"print Failure [INSTALL_FAILED_INVALID_APK]\\n", InstallVerdict::Refused},
        {"exit 255", InstallVerdict::NoAnswer},
        {"print-then-sleep 60000", InstallVerdict::NoAnswer},  // a hung install ends at its time limit
    };
    CAdbClient client;
    for (const auto& c : cases) {
        ScopedEnv reply("RUNNER_CHILD_ADB", c.output);
        EXPECT_EQ(client.InstallApk("/home/u/my apps/x.apk", 3000).verdict, c.verdict) << c.output;
    }
    std::string expected;
    for (std::size_t i = 0; i < std::size(cases); ++i) expected += "[install][-r][/home/u/my apps/x.apk]\n";
    EXPECT_EQ(Recorded(), expected);
}

TEST_F(AdbClientTest, TimeOutKillsTheChildAndReturnsWhatCameSoFar) {
    ScopedEnv reply("RUNNER_CHILD_ADB", "pid-then-sleep 60000");
    CAdbClient client;
    const auto text = client.RunCommand("shell ls /data/app/", 2000);
    ASSERT_TRUE(text);
    ASSERT_EQ(text->rfind("pid ", 0), 0u) << *text;
    const pid_t pid = static_cast<pid_t>(std::atoi(text->c_str() + 4));
    testsupport::WaitUntil([&] { return !IsRunning(pid); }, 2000);
    EXPECT_FALSE(IsRunning(pid));
    // The text handed out is complete and does not change any more.
    EXPECT_EQ(*text, client.OutputText());
}

// The exit code is kept only for a child that ended by itself: a killed one has none, so a
// time-out cannot pass for a run that said nothing wrong.
TEST_F(AdbClientTest, TheExitCodeOfARunThatEndedByItself) {
    struct Case {
        const char* behaviour;
        std::optional<int> exit_code;
    } cases[] = {{"print done\\n", 0}, {"exit 3", 3}, {"exit 255", 255}, {"print-then-sleep 60000", std::nullopt}};
    CAdbClient client;
    for (const auto& c : cases) {
        ScopedEnv reply("RUNNER_CHILD_ADB", c.behaviour);
        EXPECT_TRUE(client.RunCommand("reboot", 1500)) << c.behaviour;
        EXPECT_EQ(client.LastExitCode(), c.exit_code) << c.behaviour;
    }
}

// Closing the program cancels a client from the window thread while its worker is inside
// RunCommand; wherever the cancel falls, the run ends, its child is killed, the kept text
// stays bounded and no later command starts.
TEST_F(AdbClientTest, CancelFromAnotherThreadEndsTheRunWhereverItFalls) {
    const char* behaviours[] = {"pid-then-sleep 60000", "stream"};
    const int delays_us[] = {0, 50, 300, 1000, 3000, 10000, 40000};
    for (const char* behaviour : behaviours) {
        ScopedEnv reply("RUNNER_CHILD_ADB", behaviour);
        for (int repeat = 0; repeat < 3; ++repeat) {
            for (const int delay_us : delays_us) {
                CAdbClient client;
                std::thread canceller([&] {
                    std::this_thread::sleep_for(std::chrono::microseconds(delay_us));
                    client.Cancel();
                });
                const auto text = client.RunCommand("shell pm list packages", platform::kInfinite);
                canceller.join();
                if (text) {
                    EXPECT_LE(text->size(), CAdbClient::kMaxKeptOutputBytes + CAdbClient::kReadChunkBytes + 100);
                    if (text->rfind("pid ", 0) == 0) {
                        const pid_t pid = static_cast<pid_t>(std::atoi(text->c_str() + 4));
                        EXPECT_TRUE(testsupport::WaitUntil([&] { return !IsRunning(pid); })) << behaviour << " " << delay_us;
                    }
                }
                EXPECT_FALSE(client.RunCommand("devices", platform::kInfinite)) << "a cancelled client started again";
            }
        }
    }
}

TEST_F(AdbClientTest, AnEndlessOutputKeepsABoundedTextUntilTheTimeOut) {
    ScopedEnv reply("RUNNER_CHILD_ADB", "stream");
    CAdbClient client;
    const auto text = client.RunCommand("shell pm list packages", 5000);
    ASSERT_TRUE(text);
    EXPECT_GE(text->size(), CAdbClient::kMaxKeptOutputBytes);
    EXPECT_LE(text->size(), CAdbClient::kMaxKeptOutputBytes + CAdbClient::kReadChunkBytes + 100);
    EXPECT_EQ(text->substr(0, 4), "xxxx");
}

TEST_F(AdbClientTest, NoAdbGivesNoTextAndADiagnostic) {
    testsupport::DiagnosticsCapture diagnostics;
    std::filesystem::remove(program / "adb");
    CAdbClient client;
    EXPECT_FALSE(client.RunCommand("devices", 1000));
    EXPECT_EQ(diagnostics.Text(), "Run Adb Command: \n\"" + program.Dir() + "adb\" devices\rFailed\n");
}

// The real adb, isolated on a port of its own with the device scan off.
class RealAdbTest : public ::testing::Test {
protected:
    RealAdbTest() { program.Install("adb", "/usr/bin/adb"); }
    ~RealAdbTest() override { CAdbClient().RunCommand("kill-server", 5000); }
    bool ServerAnswers() const { return testsupport::WaitUntilListening(port); }

    testsupport::ProgramFolder program;
    testsupport::TempFolder home;
    int port = testsupport::UnusedPort();
    ScopedEnv home_env{"HOME", home.Path()};
    ScopedEnv port_env{"ANDROID_ADB_SERVER_PORT", std::to_string(port)};
    ScopedEnv no_scan_env{"ADB_LOCAL_TRANSPORT_MAX_PORT", "5554"};
};

TEST_F(RealAdbTest, StartServerReturnsAlthoughTheDaemonOutlivesIt) {
    CAdbClient client;
    const auto text = client.RunCommand("start-server", platform::kInfinite);
    ASSERT_TRUE(text);
    EXPECT_NE(text->find("daemon started successfully"), std::string::npos) << *text;
    EXPECT_TRUE(ServerAnswers());
}

// The process of the adb server on this port: the adb whose arguments hold "fork-server" and
// "tcp:PORT".
std::optional<pid_t> ServerPid(int port) {
    for (const auto& process : platform::ListOwnProcesses()) {
        if (process.name != "adb") continue;
        const auto line = platform::ReadWholeFile("/proc/" + std::to_string(process.pid) + "/cmdline");
        if (line && line->find(std::string("fork-server") + '\0') != std::string::npos &&
            line->find("tcp:" + std::to_string(port) + '\0') != std::string::npos)
            return process.pid;
    }
    return std::nullopt;
}

// A user's adb server and a long-running client of another program (started through a shell,
// so not our child) survive a restart and the end of our own adb children.
TEST_F(RealAdbTest, AServerOfOurVersionAndOtherProgramsClientsAreLeftAlone) {
    ASSERT_TRUE(CAdbClient().RunCommand("start-server", 10000));
    ASSERT_TRUE(ServerAnswers());
    const auto server = ServerPid(port);
    ASSERT_TRUE(server);
    const pid_t client = testsupport::StartStranger({program.Dir() + "adb", "wait-for-recovery"});
    ASSERT_GT(client, 0);

    CAdbClient ours;
    EXPECT_TRUE(ours.RestartServer());
    common::KillAdbProcesses();
    EXPECT_EQ(ServerPid(port), server);
    EXPECT_TRUE(IsRunning(client));
    ::kill(client, SIGKILL);
}

// A server that holds the port but does not answer (stopped here) is ended and ours started.
TEST_F(RealAdbTest, ASilentServerIsReplaced) {
    ASSERT_TRUE(CAdbClient().RunCommand("start-server", 10000));
    const auto silent = ServerPid(port);
    ASSERT_TRUE(silent);
    ::kill(*silent, SIGSTOP);
    EXPECT_TRUE(CAdbClient().RestartServer());
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !IsRunning(*silent); }));
    EXPECT_TRUE(testsupport::WaitUntil([&] { return devicelink::AdbHostClient(port).ServerVersion().has_value(); }));
}

// A server of another version (a stand-in that answers "host:version" with 40: another
// program's) is left alone: no adb is run against it and it is not asked to end, until the user
// lets the suite take the port over; then it is asked to end, once, and ours answers.
TEST_F(RealAdbTest, AServerOfAnotherVersionIsLeftAloneUntilTakenOver) {
    testsupport::StandInAdbServer other(port, {{"host:version", "0028"}}, true);
    ASSERT_TRUE(other.Listening());
    CAdbClient ours;
    EXPECT_FALSE(ours.RestartServer());
    EXPECT_EQ(ours.OtherServerVersion(), 40);
    EXPECT_FALSE(ours.RunCommand("devices", 5000)) << "an adb client would end the other server";
    for (const auto& request : other.Requests()) EXPECT_EQ(request, "host:version");

    CAdbClient::AllowTakeOverOnce();
    const bool restarted = ours.RestartServer();
    other.Stop();
    const auto requests = other.Requests();
    EXPECT_TRUE(restarted);
    EXPECT_EQ(requests.back(), "host:kill");
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "host:kill"), 1);
    EXPECT_TRUE(testsupport::WaitUntil([&] { return devicelink::AdbHostClient(port).ServerVersion() == ours.OwnAdbVersion(); }));
    EXPECT_EQ(ours.OwnAdbVersion(), 41);
    EXPECT_FALSE(ours.OtherServerVersion());
    EXPECT_TRUE(ours.RunCommand("devices", 5000));
}

// Taking over is once: the next server of another version is left alone again.
TEST_F(RealAdbTest, TakingThePortOverIsOnce) {
    CAdbClient::AllowTakeOverOnce();
    testsupport::StandInAdbServer first(port, {{"host:version", "0028"}}, true);
    CAdbClient ours;
    EXPECT_TRUE(ours.RestartServer());
    first.Stop();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return devicelink::AdbHostClient(port).ServerVersion() == 41; }));
    devicelink::AdbHostClient(port).Command("host:kill");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !devicelink::AdbHostClient(port).ServerVersion(); }));
    testsupport::StandInAdbServer again(port, {{"host:version", "0028"}}, true);
    EXPECT_FALSE(ours.RestartServer());
    again.Stop();
    const auto requests = again.Requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "host:kill"), 0);
}

TEST(AdbVersionTest, TheProtocolVersionIsReadFromTheVersionText) {
    EXPECT_EQ(devicelink::AdbVersionFromOutput("Android Debug Bridge version 1.0.41\nVersion 29.0.6-debian\nInstalled as /usr/lib/android-sdk/platform-tools/adb\n"), 41);
    EXPECT_EQ(devicelink::AdbVersionFromOutput("Android Debug Bridge version 1.0.\n"), std::nullopt);
    EXPECT_EQ(devicelink::AdbVersionFromOutput("adb: not found\n"), std::nullopt);
}

TEST_F(RealAdbTest, RestartServerStartsANewServer) {
    CAdbClient client;
    EXPECT_TRUE(client.RestartServer());
    EXPECT_TRUE(ServerAnswers());
    const auto text = client.RunCommand("devices", 10000);
    ASSERT_TRUE(text);
    EXPECT_EQ(text->rfind("List of devices attached\n", 0), 0u) << *text;
}

}  // namespace
