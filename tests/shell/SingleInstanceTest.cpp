/*
 * Checks what a start does depending on whether another instance already holds the lock.
 * ClaimSingleInstance either wins and leaves the -path value in common::App().FirmwarePathArg, or
 * loses and passes it through the settings file to the window opened by OpenInstanceEndpoint. The
 * window is told by message and reads the path from the file itself, so the file has to be written
 * first. The fixture supplies the runtime folder for the lock and the program folder for the
 * settings.
 */
#include "shell/SingleInstance.h"

#include "shell/InstanceEndpoint.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <mutex>
#include <vector>

#include "platform/ProfileFile.h"
#include "tests/support/DiagnosticsCapture.h"
#include "tests/support/PrivateRuntime.h"
#include "tests/support/ProgramFolder.h"

namespace {

using Args = std::vector<std::string>;

// The option must match whole, ignoring letter case, and its value is the argument after it. No
// option, no value and an empty list all give the same empty string, so a caller cannot tell them
// apart.
TEST(FindPathArgumentTest, TakesTheFirstDashPathWithAValue) {
    struct Case {
        Args args;
        const char* path;
    } cases[] = {
        {{"RiderIruv", "-path", "/a.img"}, "/a.img"},
        {{"RiderIruv", "-PATH", "x"}, "x"},
        {{"RiderIruv", "-path"}, ""},
        {{"RiderIruv", "--path", "x"}, ""},
        {{"RiderIruv", "-path", "/first.img", "-path", "/second.img"}, "/first.img"},
        {{"RiderIruv", "x", "-Path", "/中文/固件 1.img"}, "/中文/固件 1.img"},
        {{}, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(shell::FindPathArgument(c.args), c.path);
}

class SingleInstanceTest : public ::testing::Test {
protected:
    testsupport::PrivateRuntime runtime;
    testsupport::ProgramFolder program;
};

TEST_F(SingleInstanceTest, TheFirstInstanceKeepsThePathForItself) {
    auto mutex = shell::ClaimSingleInstance({"RiderIruv", "-path", "/home/u/a.img"});
    EXPECT_TRUE(mutex);
    EXPECT_EQ(common::App().FirmwarePathArg, "/home/u/a.img");
    EXPECT_EQ(testsupport::ReadFile(common::App().IniPath), "");
}

TEST_F(SingleInstanceTest, ASecondInstanceHandsThePathToTheFirstWindow) {
    auto first = shell::ClaimSingleInstance({"RiderIruv"});
    ASSERT_TRUE(first);
    std::mutex lock;
    std::vector<std::string> events;
    auto window = shell::OpenInstanceEndpoint({
        .bring_forward = [&] { std::lock_guard guard(lock); events.push_back("forward"); },
        .firmware_path_handed_over =
            [&] {
                // Reading the file inside the callback records what it held when the message
                // arrived; a read after the claim returned would not prove the order.
                std::lock_guard guard(lock);
                events.push_back("path " + platform::GetPrivateProfileString("firmware", "path", "", 520,
                                                                              common::App().IniPath));
            },
        .close_requested = [&] { std::lock_guard guard(lock); events.push_back("close"); },
    });
    ASSERT_TRUE(window);

    EXPECT_FALSE(shell::ClaimSingleInstance({"RiderIruv", "-path", "/home/u/a.img"}));
    // Without a value there is nothing to hand over: this start adds only the second "forward",
    // and the stored path stays as it was.
    EXPECT_FALSE(shell::ClaimSingleInstance({"RiderIruv", "-path"}));
    EXPECT_EQ(common::App().FirmwarePathArg, "");
    EXPECT_EQ(testsupport::ReadFile(common::App().IniPath), "[firmware]\r\npath=/home/u/a.img\r\n");
    std::lock_guard guard(lock);
    // The path is in the settings file before the window is told.
    EXPECT_EQ(events, (std::vector<std::string>{"forward", "path /home/u/a.img", "forward"}));
}

TEST_F(SingleInstanceTest, TheWindowTakesOnlyWhatOtherProgramsMaySend) {
    int closes = 0;
    shell::InstanceCallbacks callbacks;
    callbacks.close_requested = [&] { ++closes; };
    auto window = shell::OpenInstanceEndpoint(callbacks);
    ASSERT_TRUE(window);
    const auto client = platform::WindowEndpointClient::Find(common::kMainWindowClass);
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->PostMessage(platform::WM_COMMAND, shell::kOkCommand, 0));
    // Accepted although firmware_path_handed_over is unset. The same message is refused below when
    // posted, so the way of delivery counts too.
    EXPECT_TRUE(client->SendMessage(common::kMsgFirmwarePath, 0, 0));
    EXPECT_FALSE(client->PostMessage(platform::WM_COMMAND, 2, 0));
    EXPECT_FALSE(client->PostMessage(platform::WM_CLOSE, 0, 0));
    EXPECT_FALSE(client->SendMessage(platform::WM_USER + 102, 0, 0));
    EXPECT_FALSE(client->PostMessage(common::kMsgFirmwarePath, 0, 0));
    // Close the endpoint before reading closes: the sender does not wait for a posted command, and
    // closes is a plain int.
    window.reset();
    EXPECT_EQ(closes, 1);
}

TEST_F(SingleInstanceTest, ALockThatCannotBeMadeIsNoSecondInstance) {
    // A directory where the lock file belongs makes the lock impossible to create.
    std::filesystem::create_directory(runtime.Path() + "/" + common::kAppMutexName + ".mutex");
    testsupport::DiagnosticsCapture diagnostics;
    const auto claim = shell::ClaimSingleInstance({"RiderIruv", "-path", "/a.img"}, 5);
    EXPECT_TRUE(claim);
    // The claim is true without a mutex, so whether to go on is decided by the claim, not by the
    // mutex.
    EXPECT_FALSE(claim.mutex);
    EXPECT_EQ(common::App().FirmwarePathArg, "/a.img");
    EXPECT_NE(diagnostics.Text().find("single-instance lock cannot be made"), std::string::npos);
}

TEST_F(SingleInstanceTest, ASecondInstanceThatFindsNoWindowJustEnds) {
    auto first = shell::ClaimSingleInstance({"RiderIruv"});
    EXPECT_FALSE(shell::ClaimSingleInstance({"RiderIruv", "-path", "/a.img"}, 5));
    EXPECT_EQ(common::App().FirmwarePathArg, "");
    // With no window to read it, the path is not left behind in the settings file.
    EXPECT_EQ(testsupport::ReadFile(common::App().IniPath), "");
}

}  // namespace
