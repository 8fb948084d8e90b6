#include "updater/ScriptRun.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <memory>
#include <thread>

#include <string>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/ProcessList.h"
#include "platform/Waitable.h"
#include "tests/support/DiagnosticsCapture.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"

namespace {

using updater::ScriptCall;
using updater::ScriptEnd;
using updater::ScriptJob;

TEST(ScriptCalls, RoundTripAndTheirBytes) {
    const std::vector<ScriptCall> calls = {
        {"GetPackageURL", {"http://x/setup", std::string(64, 'a'), ""}},
        {"PromtNoVersion", {}},
        {"name", {std::string("two\nlines\0and a zero", 20)}},
    };
    std::string bytes;
    for (const auto& call : calls) bytes += updater::EncodeScriptCall(call);
    // Arriving a byte at a time, every call comes out whole, once.
    std::string buffer;
    std::vector<ScriptCall> taken;
    for (const char c : bytes) {
        buffer += c;
        const auto some = updater::TakeScriptCalls(buffer);
        ASSERT_TRUE(some);
        taken.insert(taken.end(), some->begin(), some->end());
    }
    EXPECT_EQ(taken, calls);
    EXPECT_TRUE(buffer.empty());

    for (const std::string bad : {"0\n", "x\n", "9\n", "1\n99999999\n", "1\n-1\n", "123456789012", "1\n4x\n"}) {
        std::string rest = bad;
        EXPECT_FALSE(updater::TakeScriptCalls(rest)) << bad;
    }
}

class ScriptRunTest : public ::testing::Test {
protected:
    void SetUp() override { updater::OverrideScriptRunnerPath(std::string(PROGRAM_DIR) + "/" + updater::kScriptRunnerName); }
    ScriptEnd Check(const std::string& script, int limit_ms, platform::Waitable* stop = nullptr) {
        testsupport::WriteFile(dir / "checkver.ulf", script);
        calls.clear();
        return updater::RunScriptJob(ScriptJob::CheckVersion, dir.Path() + "/", limit_ms, [this](const ScriptCall& call) { calls.push_back(call); },
                                     stop);
    }
    // The runner's pid, as the script wrote it before it went on.
    pid_t RunnerPid() const { return std::stoi(testsupport::ReadFile(dir / "pid")); }

    testsupport::TempFolder dir;
    std::vector<ScriptCall> calls;
};

// A check that runs normally reports its version; what the script prints stays out of the
// calls and shows as diagnostics; a check that raises reports nothing.
TEST_F(ScriptRunTest, AChecksResultAndItsOutput) {
    testsupport::DiagnosticsCapture lines;
    EXPECT_EQ(Check("print('1\\n5\\nnoise') io.write('3\\n') function CheckLastVersion() return '2.4.0' end", 10000), ScriptEnd::Finished);
    EXPECT_EQ(calls, (std::vector<ScriptCall>{{"version", {"2.4.0"}}}));
    EXPECT_NE(lines.Text().find("noise"), std::string::npos) << lines.Text();
    EXPECT_EQ(Check("function CheckLastVersion() error('no network') end", 10000), ScriptEnd::Failed);
    EXPECT_TRUE(calls.empty());
}

// Scripts that would never end, by each way out of an in-process bound, end at the limit:
// the runner is killed and gone, with whatever it started.
TEST_F(ScriptRunTest, EveryScriptEndsAtItsLimit) {
    const std::string pid = "local f = io.open('/proc/self/stat') local me = f:read('*n') f:close() "
                            "local out = io.open('pid', 'w') out:write(me) out:close()\n";
    const std::vector<std::pair<const char*, std::string>> scripts = {
        {"pcall retries", "function CheckLastVersion() while true do pcall(function() while true do end end) end end"},
        {"hook removed", "debug.sethook() function CheckLastVersion() while true do end end"},
        {"coroutines", "function CheckLastVersion() while true do coroutine.resume(coroutine.create(function() while true do end end)) end end"},
        {"one long C call", "function CheckLastVersion() return string.find(string.rep('a', 40), '.-.-.-.-.-.-.-.-.-.-.-b') end"},
        {"a child that sleeps", "function CheckLastVersion() os.execute('sleep 100') return '' end"},
    };
    for (const auto& [name, script] : scripts) {
        testsupport::DiagnosticsCapture lines;
        EXPECT_EQ(Check(pid + script, 500), ScriptEnd::TimedOut) << name;
        EXPECT_TRUE(calls.empty()) << name;
        const pid_t runner = RunnerPid();
        EXPECT_NE(::kill(runner, 0), 0) << name << ": the runner still runs";
        EXPECT_TRUE(testsupport::WaitUntil([&] { return ::kill(-runner, 0) != 0; }, 5000)) << name << ": its group still runs";
        EXPECT_NE(lines.Text().find("stopped at its limit"), std::string::npos) << lines.Text();
    }
}

// What a script starts ends with its job however it detaches: a process in a session of its
// own, one whose parent left at once (a daemon's double fork), at the job's limit and when the
// job ends by itself. Each is a copy of sleep under a name of this test's own.
TEST_F(ScriptRunTest, WhatAScriptStartsEndsWithTheJob) {
    const std::string sleeper = dir / ("escaper-" + std::to_string(::getpid()));
    std::filesystem::copy_file("/bin/sleep", sleeper);
    const auto running = [&] {
        const std::string name = std::filesystem::path(sleeper).filename();
        for (const auto& process : platform::ListOwnProcesses())
            if (process.name == name) return true;
        return false;
    };
    const std::string escape = "os.execute(\"setsid '" + sleeper + "' 300 >/dev/null 2>&1 &\") "
                               "os.execute(\"sh -c \\\"'" + sleeper + "' 301 >/dev/null 2>&1 &\\\" &\") ";
    const struct {
        const char* what;
        std::string script;
        ScriptEnd end;
    } cases[] = {
        {"at the limit", escape + "function CheckLastVersion() while true do end end", ScriptEnd::TimedOut},
        {"ending by itself", escape + "function CheckLastVersion() return '2.4.0' end", ScriptEnd::Finished},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Check(c.script, 1500), c.end) << c.what;
        EXPECT_TRUE(testsupport::WaitUntil([&] { return !running(); }, 2000)) << c.what << ": a detached process outlived its job";
    }
}

// A runner whose Refresher went without ending it (killed, crashed) ends too: it goes with the
// thread that started it.
TEST_F(ScriptRunTest, ARunnerEndsWithItsUpdater) {
    testsupport::WriteFile(dir / "checkver.ulf", "local f = io.open('/proc/self/stat') local me = f:read('*n') f:close() "
                                                 "local out = io.open('pid', 'w') out:write(me) out:close()\n"
                                                 "function CheckLastVersion() while true do end end\n");
    std::unique_ptr<platform::ChildProcess> runner;
    std::thread([&] {
        platform::SpawnRequest request;
        request.argv = {updater::ScriptRunnerPath(), "check", dir.Path() + "/", std::to_string(::getpid())};
        request.working_directory = dir.Path();
        runner = platform::ChildProcess::Spawn(request);
        testsupport::WaitUntil([&] { return std::filesystem::exists(dir / "pid"); }, 10000);
    }).join();
    ASSERT_TRUE(runner);
    ASSERT_TRUE(std::filesystem::exists(dir / "pid"));
    EXPECT_TRUE(runner->Wait(10000)) << "the runner outlived its updater";
}

// A stop ends a running script at once, whatever its limit.
TEST_F(ScriptRunTest, AStopEndsTheRun) {
    platform::Event stop(true);
    stop.Set();
    EXPECT_EQ(Check("function CheckLastVersion() while true do end end", 600000, &stop), ScriptEnd::Stopped);
}

// Without its runner nothing runs, and that is a failure, not a result.
TEST_F(ScriptRunTest, NoRunner) {
    updater::OverrideScriptRunnerPath(dir / "missing");
    testsupport::DiagnosticsCapture lines;
    EXPECT_EQ(Check("function CheckLastVersion() return '9' end", 5000), ScriptEnd::Failed);
    EXPECT_TRUE(calls.empty());
}

}  // namespace
