/*
 * Runs one script job in a separate runner process and relays what it sends. The runner writes
 * calls to its standard output and diagnostics to its standard error; RunScriptJob waits on both
 * pipes, the process and the optional stop object, under one deadline. Whole calls go to on_call
 * as they arrive and whole lines to the diagnostics sink. A timeout, a stop or malformed bytes end
 * the runner's process group.
 */
#include "updater/ScriptRun.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <mutex>
#include <optional>
#include <vector>

#include "platform/ChildProcess.h"
#include "platform/Diagnostics.h"
#include "platform/ProgramPaths.h"

namespace updater {
namespace {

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

// Appends what the pipe holds now; false once it is closed or failing.
bool ReadAvailable(int fd, std::string& into) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got > 0) {
            into.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        // Zero bytes mean the writers have closed the pipe. An empty or interrupted read keeps it
        // open, and the next wait reports it again if bytes are there.
        return got < 0 && (errno == EAGAIN || errno == EINTR);
    }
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

// Blocks until the job ends and calls on_call on the calling thread, so time spent there counts
// against the limit. Calls may already have been delivered when the result is Failed, TimedOut or
// Stopped. A null stop leaves the limit as the way to cut a run short.
ScriptEnd RunScriptJob(ScriptJob job, const std::string& dir, int limit_ms, const std::function<void(const ScriptCall&)>& on_call,
                       platform::Waitable* stop) {
    auto calls = platform::CreatePipe();
    auto lines = platform::CreatePipe();
    // Gives the scripts an input that is at its end at once, so reading from it cannot hang the
    // run.
    const platform::UniqueFd nothing(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!calls || !lines || !nothing.Valid()) return ScriptEnd::Failed;
    platform::SpawnRequest request;
    request.argv = {ScriptRunnerPath(), JobArgument(job), dir, std::to_string(::getpid())};
    request.working_directory = dir;  // the scripts find their files there (dofile, io.open)
    request.stdin_fd = nothing.Get();
    request.stdout_fd = calls->write.Get();
    request.stderr_fd = lines->write.Get();
    request.own_session = true;  // its group holds whatever the script starts (curl), ended with it
    int error = 0;
    auto runner = platform::ChildProcess::Spawn(request, &error);
    // The parent's copies of the write ends must go, or the reads would never see the end of the
    // pipes.
    calls->write.Reset();
    lines->write.Reset();
    if (!runner) {
        platform::OutputDebugString("cannot start the script runner " + request.argv[0] + ": " + std::to_string(error) + "\n");
        return ScriptEnd::Failed;
    }
    // ReadAvailable reads until the pipe is empty; on a blocking descriptor that last read would
    // stall past the deadline.
    for (const auto& end : {&calls->read, &lines->read}) ::fcntl(end->Get(), F_SETFL, O_NONBLOCK);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    platform::DescriptorWaitable call_ready(calls->read.Get()), line_ready(lines->read.Get());
    std::string call_bytes, line_bytes;
    bool calls_open = true, lines_open = true, malformed = false;
    std::optional<ScriptEnd> killed;
    while (calls_open || lines_open || !runner->HasEnded()) {
        // Recomputed each round, so a runner that keeps writing cannot extend its total time.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) {
            killed = ScriptEnd::TimedOut;
            break;
        }
        // The order matters: the runner is index 0 and stop, when given, is last, and both
        // positions are tested below. Closed pipes are left out, as they would wake the wait again
        // and again.
        std::vector<platform::Waitable*> waits = {runner.get()};
        if (calls_open) waits.push_back(&call_ready);
        if (lines_open) waits.push_back(&line_ready);
        if (stop) waits.push_back(stop);
        const int woken = platform::WaitForAny(waits, static_cast<int>(left));
        if (stop && woken == static_cast<int>(waits.size()) - 1) {
            killed = ScriptEnd::Stopped;
            break;
        }
        // Both pipes are read whatever woke the wait, so output written just before the runner
        // ended is still collected.
        if (calls_open) calls_open = ReadAvailable(calls->read.Get(), call_bytes);
        if (lines_open) lines_open = ReadAvailable(lines->read.Get(), line_bytes);
        ForwardLines(line_bytes, false);
        const auto taken = TakeScriptCalls(call_bytes);
        if (!taken) {
            malformed = true;
            killed = ScriptEnd::Failed;
            break;
        }
        for (const auto& call : *taken) on_call(call);
        // Ended, while a process it started keeps the pipes open: nothing more is coming.
        if (runner->HasEnded() && woken == 0) break;
    }
    // The negative process id signals the whole group, which the runner leads through own_session,
    // so a download the script started ends too. The wait afterwards collects the ended process.
    if (killed) {
        ::kill(-runner->Pid(), SIGKILL);
        runner->Terminate();
        runner->Wait(platform::kInfinite);
        if (*killed == ScriptEnd::TimedOut)
            platform::OutputDebugString("script run " + std::string(JobArgument(job)) + " stopped at its limit of " + std::to_string(limit_ms) +
                                        " ms\n");
    }
    ForwardLines(line_bytes, true);
    if (malformed) platform::OutputDebugString("the script runner spoke no calls\n");
    if (killed) return *killed;
    const auto status = runner->WaitStatus();
    // Success needs a normal exit with code 0 and no half call left over; a runner ended by a
    // signal counts as Failed.
    return status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0 && call_bytes.empty() ? ScriptEnd::Finished : ScriptEnd::Failed;
}

}  // namespace updater
