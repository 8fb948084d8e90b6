#include "process/Redirector.h"

#include <gtest/gtest.h>
#include <signal.h>

#include <string>
#include <vector>

#include "platform/CommandLine.h"
#include "process/Redirector.h"
#include "tests/support/ProgramFolder.h"

namespace {

using process::CRedirector;
using process::kChildEndedMarker;

std::string ChildLine(const std::string& arguments) {
    return platform::QuoteProgram(RUNNER_CHILD_PATH) + " " + arguments;
}

// Waits for the output to end and returns it.
std::string RunToEnd(CRedirector& runner, const std::string& arguments) {
    EXPECT_TRUE(runner.Start(ChildLine(arguments)));
    EXPECT_TRUE(platform::WaitFor(runner.DoneEvent(), 30000));
    runner.Stop();
    return runner.OutputText();
}

class RedirectorTest : public ::testing::Test {
protected:
    testsupport::ProgramFolder program;
    CRedirector runner;
};

TEST_F(RedirectorTest, CollectsStdoutAndStderrThenTheEndMarker) {
    EXPECT_EQ(RunToEnd(runner, "print Success\\n"), "Success\n" + std::string(kChildEndedMarker));
    EXPECT_EQ(RunToEnd(runner, "stderr \"error: device offline\\n\""),
              "error: device offline\n" + std::string(kChildEndedMarker));
}

TEST_F(RedirectorTest, ReadsWhileTheChildRunsSoALargeOutputNeverBlocks) {
    const std::string text = RunToEnd(runner, "flood 3000000");
    EXPECT_EQ(text, std::string(3000000, 'x') + "END" + std::string(kChildEndedMarker));
}

TEST_F(RedirectorTest, OutputEndsWithTheChildEvenWhenAGrandchildKeepsThePipe) {
    const std::string text = RunToEnd(runner, "grandchild 20000");
    EXPECT_EQ(text, "parent done\n" + std::string(kChildEndedMarker));
}

TEST_F(RedirectorTest, StartsInTheProgramFolder) {
    const std::string text = RunToEnd(runner, "cwd");
    EXPECT_EQ(text, program.Dir().substr(0, program.Dir().size() - 1) + std::string(kChildEndedMarker));
}

TEST_F(RedirectorTest, DecodesEachChunkByItself) {
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(RunToEnd(runner, "split-utf8"), "a" + replacement + replacement + replacement + "b" + std::string(kChildEndedMarker));
}

TEST_F(RedirectorTest, AProgramThatCannotStartLeavesADiagnostic) {
    EXPECT_FALSE(runner.Start("/nonexistent/adb devices"));
    EXPECT_EQ(runner.OutputText(), "Redirect console error: 2\r\n");
    EXPECT_FALSE(runner.Start(""));
}

TEST_F(RedirectorTest, NothingStartsAfterShuttingDown) {
    process::ShuttingDown = true;
    const bool started = runner.Start(ChildLine("print x"));
    process::ShuttingDown = false;
    EXPECT_FALSE(started);
    EXPECT_EQ(runner.OutputText(), "");
}

// Exposes the child so the test can see that Stop leaves it running.
class ChildPeek : public CRedirector {
public:
    pid_t ChildPid() { return Child() ? Child()->Pid() : 0; }
    std::vector<std::size_t> chunk_sizes;

protected:
    void OnStdOut(std::string_view chunk) override {
        chunk_sizes.push_back(chunk.size());
        CRedirector::OnStdOut(chunk);
    }
};

TEST(RedirectorStopTest, StopEndsTheReaderButLeavesTheChild) {
    testsupport::ProgramFolder program;
    ChildPeek runner;
    ASSERT_TRUE(runner.Start(ChildLine("print-then-sleep 60000")));
    const pid_t pid = runner.ChildPid();
    ASSERT_GT(pid, 0);
    runner.Stop();
    EXPECT_TRUE(runner.DoneEvent().IsSet());
    EXPECT_EQ(::kill(pid, 0), 0);
    ::kill(pid, SIGKILL);
}

TEST(RedirectorStopTest, ChunksAreAtMost4095Bytes) {
    testsupport::ProgramFolder program;
    ChildPeek runner;
    ASSERT_TRUE(runner.Start(ChildLine("flood 200000")));
    ASSERT_TRUE(platform::WaitFor(runner.DoneEvent(), 30000));
    runner.Stop();
    ASSERT_FALSE(runner.chunk_sizes.empty());
    for (const std::size_t size : runner.chunk_sizes) EXPECT_LE(size, CRedirector::kReadChunkBytes);
}

}  // namespace
