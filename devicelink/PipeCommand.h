#pragma once

#include <string>

#include "platform/Waitable.h"

namespace devicelink {

// Result codes of RunPipeCommand.
inline constexpr int kPipeOk = 0;
inline constexpr int kPipeCreateFailed = 127;
inline constexpr int kPipeStartFailed = 140;
inline constexpr int kPipeTimedOut = 153;
inline constexpr int kPipeOutputError = 170;
inline constexpr int kPipeOutputFailure = 181;

inline constexpr int kPipeCommandTimeoutMs = 50000;
inline constexpr std::size_t kPipeOutputBytes = 2047;

// A short command whose standard output and error share one pipe: runs it to its end (at
// most timeout_ms) and keeps the first 2047 bytes of what it wrote. The pipe is drained
// while the child runs, so a talkative child cannot block, and the run ends with the child
// even when a process it started keeps the pipe open.
struct PipeRun {
    int code = kPipeOk;  // kPipeOk, kPipeCreateFailed, kPipeStartFailed or kPipeTimedOut
    std::string output;
};
PipeRun RunAndReadPipe(const std::string& command_line, int timeout_ms);

// Runs the adb of AdbCommandPath with these arguments as RunAndReadPipe does; not at all
// (kPipeStartFailed) while another account holds the adb server's port.
PipeRun RunOwnAdb(const std::string& arguments, int timeout_ms);

// Runs the command line and classifies what it wrote: "error" → 170, else "Failure" → 181.
int RunPipeCommand(const std::string& command_line);
// The same classification of a run's result.
int ClassifyPipeRun(const PipeRun& run);

// Uninstalls a package with adb; the RunPipeCommand result. A name that is no valid package
// name reaches no command: kPipeOutputFailure.
int AdbUninstall(const std::string& package_name);

}  // namespace devicelink
