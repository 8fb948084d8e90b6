#include "platform/ChildProcess.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include "platform/CommandLine.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

using platform::ChildProcess;
using platform::SpawnRequest;

// Runs the child with its standard output on a pipe and returns everything it wrote.
std::string Capture(SpawnRequest request) {
    auto pipe = platform::CreatePipe();
    request.stdout_fd = pipe->write.Get();
    auto child = ChildProcess::Spawn(request);
    // The parent's write end must be closed before reading: read returns 0 only when no write end
    // is left open, so the loop would otherwise never finish.
    pipe->write.Reset();
    EXPECT_TRUE(child);
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe->read.Get(), buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    // Wait comes after the pipe is drained, because a child that fills the pipe blocks until
    // someone reads.
    if (child) child->Wait(platform::kInfinite);
    return out;
}

TEST(ChildProcessTest, PassesArgumentsLiterallyWithoutAShell) {
    SpawnRequest request;
    request.argv = platform::SplitCommandLine(std::string("\"") + RUNNER_CHILD_PATH +
                                              "\" args \"a b\" ;touch /tmp/x $(id) `id` '|'");
    EXPECT_EQ(Capture(request), "[a b]\n[;touch]\n[/tmp/x]\n[$(id)]\n[`id`]\n['|']\n");
}

TEST(ChildProcessTest, StartsInTheChosenFolder) {
    testsupport::TempFolder folder;
    SpawnRequest request;
    request.argv = {RUNNER_CHILD_PATH, "cwd"};
    request.working_directory = folder.Path();
    EXPECT_EQ(Capture(request), folder.Path());
}

TEST(ChildProcessTest, ChildDoesNotInheritOurDescriptorsOrIgnoredSignals) {
    auto leaked = platform::CreatePipe();
    ASSERT_TRUE(leaked);
    const auto previous = std::signal(SIGTERM, SIG_IGN);
    SpawnRequest request;
    request.argv = {RUNNER_CHILD_PATH, "sleep", "10000"};
    auto child = ChildProcess::Spawn(request);
    // SIG_IGN survives exec, so it has to be in force during Spawn; it is undone at once to leave
    // the test process as it was.
    std::signal(SIGTERM, previous);
    ASSERT_TRUE(child);
    const std::string fd_path = "/proc/" + std::to_string(child->Pid()) + "/fd/" + std::to_string(leaked->write.Get());
    EXPECT_NE(::access(fd_path.c_str(), F_OK), 0);
    ::kill(child->Pid(), SIGTERM);  // would be ignored had the child inherited SIG_IGN
    ASSERT_TRUE(child->Wait(5000));
    EXPECT_TRUE(WIFSIGNALED(*child->WaitStatus()));
}

TEST(ChildProcessTest, ReportsWhyAProgramCannotStart) {
    SpawnRequest request;
    request.argv = {"/nonexistent/program"};
    int error = 0;
    EXPECT_FALSE(ChildProcess::Spawn(request, &error));
    EXPECT_EQ(error, ENOENT);
    request.argv = {};
    EXPECT_FALSE(ChildProcess::Spawn(request, &error));
}

TEST(ChildProcessTest, TerminateEndsARunningChild) {
    SpawnRequest request;
    request.argv = {RUNNER_CHILD_PATH, "sleep", "60000"};
    auto child = ChildProcess::Spawn(request);
    ASSERT_TRUE(child);
    EXPECT_FALSE(child->Wait(10));
    EXPECT_TRUE(child->Terminate());
    ASSERT_TRUE(child->Wait(5000));
    EXPECT_EQ(WTERMSIG(*child->WaitStatus()), SIGKILL);
    // The status has been collected, so the pid may already belong to another process and there is
    // nothing left to end.
    EXPECT_FALSE(child->Terminate());
}

TEST(ChildProcessTest, ReleasedChildrenAreReapedNotLeftAsZombies) {
    SpawnRequest request;
    request.argv = {RUNNER_CHILD_PATH, "exit", "0"};
    pid_t pid = 0;
    {
        auto child = ChildProcess::Spawn(request);
        ASSERT_TRUE(child);
        pid = child->Pid();
    }  // released while it may still run
    // Wait until it has ended: a zombie now, or already reaped at release.
    const std::string stat = "/proc/" + std::to_string(pid) + "/stat";
    const auto ended = [&] {
        const std::string state = testsupport::ReadFile(stat);
        return state.empty() || state.find(") Z") != std::string::npos;
    };
    testsupport::WaitUntil(ended, 5000);
    auto next = ChildProcess::Spawn(request);  // reaps what was left
    ASSERT_TRUE(next);
    EXPECT_EQ(::waitpid(pid, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD);
    EXPECT_EQ(testsupport::ReadFile(stat), "");
}

}  // namespace
