/*
 * Runs a helper program as the child and checks how its output is turned into a result code, how
 * much output is kept and when reading stops. The uninstall test installs the same helper under
 * the name adb and reads back the arguments it recorded.
 */
#include "devicelink/PipeCommand.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/CommandLine.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScopedEnv.h"

namespace {

using namespace devicelink;

std::string ChildLine(const std::string& arguments) {
    return platform::QuoteProgram(RUNNER_CHILD_PATH) + " " + arguments;
}

// The text decides, not the exit status: "exit 3" prints nothing and still counts as kPipeOk.
TEST(RunPipeCommandTest, ClassifiesTheOutput) {
    struct Case {
        const char* arguments;
        int code;
    } cases[] = {
        {"print Success\\n", kPipeOk},
        {"print \"Failure [DELETE_FAILED_INTERNAL_ERROR]\\n\"", kPipeOutputFailure},
        {"stderr \"error: device offline\\n\"", kPipeOutputError},
        {"print \"Failure [x]: error\\n\"", kPipeOutputError},  // "error" is looked for first
        {"print \"\"", kPipeOk},
        {"exit 3", kPipeOk},
    };
    for (const auto& c : cases) EXPECT_EQ(RunPipeCommand(ChildLine(c.arguments)), c.code) << c.arguments;
    EXPECT_EQ(RunPipeCommand("/nonexistent/adb uninstall x"), kPipeStartFailed);
}

TEST(RunPipeCommandTest, KeepsTheFirst2047BytesAndNeverBlocksOnALargeOutput) {
    // The child writes far more than is kept. The rest must still be drained, or the child would
    // block on a full pipe and never end.
    const PipeRun run = RunAndReadPipe(ChildLine("flood 1000000"), kPipeCommandTimeoutMs);
    EXPECT_EQ(run.code, kPipeOk);
    EXPECT_EQ(run.output, std::string(kPipeOutputBytes, 'x'));
}

TEST(RunPipeCommandTest, EndsWithTheChildWhenAGrandchildKeepsThePipe) {
    // The grandchild inherits the pipe's write end, so waiting for end of file alone would last as
    // long as the grandchild does.
    const PipeRun run = RunAndReadPipe(ChildLine("grandchild 20000"), kPipeCommandTimeoutMs);
    EXPECT_EQ(run.code, kPipeOk);
    EXPECT_EQ(run.output, "parent done\n");
}

TEST(RunPipeCommandTest, TimesOut) {
    // The limit of 200 ms runs out long before the child's sleep of 60000 ms.
    const PipeRun run = RunAndReadPipe(ChildLine("print-then-sleep 60000"), 200);
    EXPECT_EQ(run.code, kPipeTimedOut);
}

TEST(AdbUninstallTest, RunsAdbUninstallWithThePackageAsOneArgument) {
    testsupport::ProgramFolder program;
    program.Install("adb", RUNNER_CHILD_PATH);
    testsupport::ScopedEnv record("RUNNER_CHILD_RECORD", program / "record");
    {
        testsupport::ScopedEnv reply("RUNNER_CHILD_ADB", "print Failure [DELETE_FAILED_INTERNAL_ERROR]\\n");
        EXPECT_EQ(AdbUninstall("com.example.demo"), kPipeOutputFailure);
    }
    {
        testsupport::ScopedEnv reply("RUNNER_CHILD_ADB", "print Success\\n");
        EXPECT_EQ(AdbUninstall("com.example.other"), kPipeOk);
        // No valid package name: no command at all.
        EXPECT_EQ(AdbUninstall("a b;c"), kPipeOutputFailure);
        EXPECT_EQ(AdbUninstall("-k"), kPipeOutputFailure);
    }
    // Exactly two lines: the refused names "a b;c" and "-k" left no record, so adb was not started
    // for them.
    EXPECT_EQ(testsupport::ReadFile(program / "record"), "[uninstall][com.example.demo]\n[uninstall][com.example.other]\n");
}

}  // namespace
