#include "updater/ScriptRun.h"

#include <mutex>
#include <optional>

#include "platform/ChildProcess.h"
#include "platform/Diagnostics.h"
#include "platform/PipePump.h"
#include "platform/ProgramPaths.h"

namespace updater {
namespace {

constexpr int kRunnerEndMs = 2000;

// Guards the override path, which is read and set through RunnerOverride() under this lock.
std::mutex& RunnerLock() {
    static std::mutex lock;
    return lock;
}
std::optional<std::string>& RunnerOverride() {
    static std::optional<std::string> path;
    return path;
}

const char* JobArgument(ScriptJob job) {
    switch (job) {
        case ScriptJob::VersionConfig: return "version";
        case ScriptJob::CheckVersion: return "check";
        case ScriptJob::Setup: return "setup";
    }
    return "";
}

// Passes the runner's whole diagnostics lines on.
void ForwardLines(std::string& text, bool all) {
    std::size_t end;
    while ((end = text.find('\n')) != std::string::npos) {
        platform::OutputDebugString(std::string_view(text).substr(0, end + 1));
        text.erase(0, end + 1);
    }
    // At the end of a run an unfinished last line is passed on too, with the line end it lacks.
    if (all && !text.empty()) {
        platform::OutputDebugString(text + "\n");
        text.clear();
    }
}

}  // namespace

std::string ScriptRunnerPath() {
    {
        std::lock_guard guard(RunnerLock());
        if (RunnerOverride()) return *RunnerOverride();
    }
    return platform::ProgramDirectory().value_or("") + kScriptRunnerName;
}

void OverrideScriptRunnerPath(std::string path) {
    std::lock_guard guard(RunnerLock());
    RunnerOverride() = std::move(path);
}

ScriptEnd RunScriptJob(ScriptJob job, const std::string& dir, int limit_ms, const std::function<void(const ScriptCall&)>& on_call,
                       platform::Waitable* stop) {
    auto calls = platform::CreatePipe();
    auto lines = platform::CreatePipe();
    const platform::UniqueFd nothing = platform::OpenNullDevice();
    if (!calls || !lines || !nothing.Valid()) return ScriptEnd::Failed;
    platform::SpawnRequest request;
    request.argv = {ScriptRunnerPath(), JobArgument(job), dir, std::to_string(platform::CurrentProcessId())};
    request.working_directory = dir;  // the scripts find their files there (dofile, io.open)
    request.stdin_fd = nothing.Get();
    request.stdout_fd = calls->write.Get();
    request.stderr_fd = lines->write.Get();
    request.own_session = true;  // its group holds whatever the script starts (curl), ended with it
    int error = 0;
    auto runner = platform::ChildProcess::Spawn(request, &error);
    calls->write.Reset();
    lines->write.Reset();
    if (!runner) {
        platform::OutputDebugString("cannot start the script runner " + request.argv[0] + ": " + std::to_string(error) + "\n");
        return ScriptEnd::Failed;
    }
    std::string call_bytes, line_bytes;
    bool malformed = false;
    const auto take_calls = [&](std::string_view bytes) {
        call_bytes += bytes;
        const auto taken = TakeScriptCalls(call_bytes);
        if (!taken) {
            malformed = true;
            return false;
        }
        for (const auto& call : *taken) on_call(call);
        return true;
    };
    const auto take_lines = [&](std::string_view bytes) {
        line_bytes += bytes;
        ForwardLines(line_bytes, false);
        return true;
    };
    const platform::PumpEnd end =
        platform::PumpChildPipes(*runner, {{calls->read.Get(), take_calls}, {lines->read.Get(), take_lines}}, limit_ms, stop);
    std::optional<ScriptEnd> killed;
    if (end == platform::PumpEnd::kTimedOut) killed = ScriptEnd::TimedOut;
    if (end == platform::PumpEnd::kStopped) killed = ScriptEnd::Stopped;
    if (end == platform::PumpEnd::kRefused) killed = ScriptEnd::Failed;
    if (killed) {
        // The runner ends everything the script started, also what left its group; one that
        // does not within its time is killed with its group.
        runner->AskToEnd();
        if (!runner->Wait(kRunnerEndMs)) runner->TerminateGroup();
        runner->Wait(platform::kInfinite);
        if (*killed == ScriptEnd::TimedOut)
            platform::OutputDebugString("script run " + std::string(JobArgument(job)) + " stopped at its limit of " + std::to_string(limit_ms) +
                                        " ms\n");
    }
    ForwardLines(line_bytes, true);
    if (malformed) platform::OutputDebugString("the script runner spoke no calls\n");
    if (killed) return *killed;
    return runner->ExitCode() == 0 && call_bytes.empty() ? ScriptEnd::Finished : ScriptEnd::Failed;
}

}  // namespace updater
