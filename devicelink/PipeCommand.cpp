/*
 * Runs a command with its output caught in a pipe and a limit on the waiting time, then judges the
 * result by the text. The adb helpers build on this: RunOwnAdb first checks who holds the server
 * port, and AdbUninstall checks the package name before it builds a command. Failures to start and
 * timeouts travel as codes in PipeRun, and ClassifyPipeRun passes them on before it looks at the
 * output.
 */
#include "devicelink/PipeCommand.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "devicelink/AdbHost.h"
#include "devicelink/AdbServerOwner.h"
#include "devicelink/PackageName.h"
#include "devicelink/RunnerSettings.h"
#include "platform/ChildProcess.h"
#include "platform/CommandLine.h"

namespace devicelink {
namespace {

// Moves whatever the pipe holds now into the output, keeping only the first bytes.
void Drain(int fd, std::string& output) {
    char buffer[4096];
    // Reads only while bytes are waiting, so read() does not block. Bytes beyond the limit are
    // still read and thrown away, as a full pipe would stall the child.
    while (platform::BytesWaiting(fd) > 0) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got <= 0) return;
        const std::size_t room = kPipeOutputBytes - std::min(output.size(), kPipeOutputBytes);
        output.append(buffer, std::min(room, static_cast<std::size_t>(got)));
    }
}

}  // namespace

PipeRun RunAndReadPipe(const std::string& command_line, int timeout_ms) {
    PipeRun run;
    auto pipe = platform::CreatePipe();
    const platform::UniqueFd null_device(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    if (!pipe || !null_device.Valid()) {
        run.code = kPipeCreateFailed;
        return run;
    }
    platform::SpawnRequest request;
    request.argv = platform::SplitCommandLine(command_line);
    request.stdin_fd = null_device.Get();
    request.stdout_fd = pipe->write.Get();
    request.stderr_fd = pipe->write.Get();
    auto child = platform::ChildProcess::Spawn(request);
    // The parent's write end must be closed, or the pipe would never report a hang-up after the
    // child is done.
    pipe->write.Reset();
    if (!child) {
        run.code = kPipeStartFailed;
        return run;
    }

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    platform::DescriptorWaitable readable(pipe->read.Get());
    bool pipe_open = true;
    for (;;) {
        int wait_ms = platform::kInfinite;
        if (timeout_ms != platform::kInfinite) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // Past the deadline this becomes 0, not a negative number, so a child that has already
            // ended is still noticed.
            wait_ms = static_cast<int>(std::max<long long>(left, 0));
        }
        // A hung-up pipe would count as ready each time and make the loop spin, so from then on
        // only the child is waited for.
        const int woken = pipe_open ? platform::WaitForAny({child.get(), &readable}, wait_ms)
                                    : platform::WaitForAny({child.get()}, wait_ms);
        // The child's end finishes the loop, not the pipe's, since a process it left running may
        // still hold the write end.
        if (woken == 0) break;
        if (woken < 0) {
            child->Terminate();
            run.code = kPipeTimedOut;
            return run;
        }
        Drain(pipe->read.Get(), run.output);
        pipe_open = !platform::IsHungUp(pipe->read.Get());
    }
    // Collects what the child wrote between the last wake-up and its end.
    Drain(pipe->read.Get(), run.output);
    return run;
}

PipeRun RunOwnAdb(const std::string& arguments, int timeout_ms) {
    // The refusal looks to callers like an adb that did not start.
    if (AdbServerIsForeign(AdbServerPort())) return {kPipeStartFailed, {}};
    return RunAndReadPipe(platform::QuoteProgram(AdbCommandPath) + " " + arguments, timeout_ms);
}

int RunPipeCommand(const std::string& command_line) { return ClassifyPipeRun(RunAndReadPipe(command_line, kPipeCommandTimeoutMs)); }

int ClassifyPipeRun(const PipeRun& run) {
    if (run.code != kPipeOk) return run.code;
    // The search is case-sensitive and "error" goes first: "Failure
    // [DELETE_FAILED_INTERNAL_ERROR]" counts as a failure, but text with both words counts as an
    // error.
    if (run.output.find("error") != std::string::npos) return kPipeOutputError;
    if (run.output.find("Failure") != std::string::npos) return kPipeOutputFailure;
    return kPipeOk;
}

int AdbUninstall(const std::string& package_name) {
    // A bad name gets the same code as a refusal by the tablet, and adb is not started.
    if (!IsValidPackageName(package_name)) return kPipeOutputFailure;
    return ClassifyPipeRun(RunOwnAdb("uninstall " + platform::QuoteArgument(package_name), kPipeCommandTimeoutMs));
}

}  // namespace devicelink
