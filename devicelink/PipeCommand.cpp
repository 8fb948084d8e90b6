/*
 * Runs a child process to its end, keeps the start of what it wrote and turns that into a result
 * code. RunAndReadPipe does the work, RunOwnAdb puts the adb program and a check of the server's
 * port in front of it, and ClassifyPipeRun judges the result. The child's exit status is not
 * consulted: success means that the run completed and its kept output holds neither failure word.
 */
#include "devicelink/PipeCommand.h"

#include "devicelink/AdbHost.h"
#include "devicelink/AdbServerOwner.h"
#include "devicelink/PackageName.h"
#include "devicelink/RunnerSettings.h"
#include "platform/ChildProcess.h"
#include "platform/CommandLine.h"
#include "platform/PipePump.h"

namespace devicelink {

PipeRun RunAndReadPipe(const std::string& command_line, int timeout_ms) {
    PipeRun run;
    auto pipe = platform::CreatePipe();
    const platform::UniqueFd null_device = platform::OpenNullDevice();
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
    // The child has its own copy of the write end; while this one stayed open, the pipe could not
    // reach its end.
    pipe->write.Reset();
    if (!child) {
        run.code = kPipeStartFailed;
        return run;
    }
    // Only the first bytes are kept; the rest is read and dropped so the child never blocks.
    const auto keep = [&run](std::string_view bytes) {
        // With 2000 bytes held and 100 arriving, room is 47; once 2047 are held it is 0 and
        // nothing more is added.
        const std::size_t room = kPipeOutputBytes - std::min(run.output.size(), kPipeOutputBytes);
        run.output.append(bytes.substr(0, room));
        return true;
    };
    if (platform::PumpChildPipes(*child, {{pipe->read.Get(), keep}}, timeout_ms) != platform::PumpEnd::kChildEnded) {
        child->Terminate();
        run.code = kPipeTimedOut;
    }
    return run;
}

PipeRun RunOwnAdb(const std::string& arguments, int timeout_ms) {
    if (AdbServerIsForeign(AdbServerPort())) return {kPipeStartFailed, {}};
    // The arguments are appended as they are, so a caller quotes whatever needs it, as
    // AdbUninstall does.
    return RunAndReadPipe(platform::QuoteProgram(AdbCommandPath) + " " + arguments, timeout_ms);
}

int RunPipeCommand(const std::string& command_line) { return ClassifyPipeRun(RunAndReadPipe(command_line, kPipeCommandTimeoutMs)); }

int ClassifyPipeRun(const PipeRun& run) {
    // A run that did not complete keeps its own code, whatever it wrote. The search is
    // case-sensitive: "Failure [INTERNAL_ERROR]" gives kPipeOutputFailure.
    if (run.code != kPipeOk) return run.code;
    if (run.output.find("error") != std::string::npos) return kPipeOutputError;
    if (run.output.find("Failure") != std::string::npos) return kPipeOutputFailure;
    return kPipeOk;
}

int AdbUninstall(const std::string& package_name) {
    if (!IsValidPackageName(package_name)) return kPipeOutputFailure;
    return ClassifyPipeRun(RunOwnAdb("uninstall " + platform::QuoteArgument(package_name), kPipeCommandTimeoutMs));
}

}  // namespace devicelink
