#include "shell/SingleInstance.h"

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

#include "platform/ProfileFile.h"
#include "tests/support/PrivateRuntime.h"
#include "tests/support/ProgramFolder.h"

namespace {

using platform::EndpointRequest;
using platform::EndpointRequestKind;
using Args = std::vector<std::string>;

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
    EXPECT_EQ(shell::App().FirmwarePathArg, "/home/u/a.img");
    EXPECT_EQ(testsupport::ReadFile(shell::App().IniPath), "");
}

TEST_F(SingleInstanceTest, ASecondInstanceHandsThePathToTheFirstWindow) {
    auto first = shell::ClaimSingleInstance({"RiderIruv"});
    ASSERT_TRUE(first);
    std::mutex lock;
    std::vector<EndpointRequest> requests;
    std::string ini_when_told;
    auto window = platform::WindowEndpoint::Open(shell::kMainWindowClass, [&](const EndpointRequest& request) {
        std::lock_guard guard(lock);
        requests.push_back(request);
        if (request.kind == EndpointRequestKind::Send)
            ini_when_told = platform::GetPrivateProfileString("firmware", "path", "", 520, shell::App().IniPath);
        return true;
    });
    ASSERT_TRUE(window);

    EXPECT_FALSE(shell::ClaimSingleInstance({"RiderIruv", "-path", "/home/u/a.img"}));
    EXPECT_EQ(shell::App().FirmwarePathArg, "");
    EXPECT_EQ(testsupport::ReadFile(shell::App().IniPath), "[firmware]\r\npath=/home/u/a.img\r\n");
    std::lock_guard guard(lock);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].kind, EndpointRequestKind::BringForward);
    EXPECT_EQ(requests[1].kind, EndpointRequestKind::Send);
    EXPECT_EQ(requests[1].message, 1127u);
    EXPECT_EQ(requests[1].wparam, 0u);
    EXPECT_EQ(requests[1].lparam, 0);
    EXPECT_EQ(ini_when_told, "/home/u/a.img");  // written before the window is told
}

TEST_F(SingleInstanceTest, ASecondInstanceWithoutAPathOnlyBringsTheWindowForward) {
    auto first = shell::ClaimSingleInstance({"RiderIruv"});
    int forwards = 0, others = 0;
    auto window = platform::WindowEndpoint::Open(shell::kMainWindowClass, [&](const EndpointRequest& request) {
        (request.kind == EndpointRequestKind::BringForward ? forwards : others)++;
        return true;
    });
    EXPECT_FALSE(shell::ClaimSingleInstance({"RiderIruv", "-path"}));
    window.reset();
    EXPECT_EQ(forwards, 1);
    EXPECT_EQ(others, 0);
}

TEST_F(SingleInstanceTest, ASecondInstanceThatFindsNoWindowJustEnds) {
    auto first = shell::ClaimSingleInstance({"RiderIruv"});
    EXPECT_FALSE(shell::ClaimSingleInstance({"RiderIruv", "-path", "/a.img"}, 5));
    EXPECT_EQ(shell::App().FirmwarePathArg, "");
    EXPECT_EQ(testsupport::ReadFile(shell::App().IniPath), "");
}

}  // namespace
