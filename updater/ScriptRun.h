#pragma once

#include <functional>
#include <string>

#include "platform/Waitable.h"
#include "updater/ScriptCalls.h"

namespace updater {

// The update scripts never run inside the updater: each run is a child process, the script
// runner, killed at its time limit or when it is stopped. In-process hooks cannot bound a
// script (pcall retries, debug.sethook, a pattern search inside one C call, a blocking read).
inline constexpr const char* kScriptRunnerName = "RefresherScript";
inline constexpr int kVersionConfigLimitMs = 10000;
inline constexpr int kCheckLimitMs = 60000;
inline constexpr int kSetupLimitMs = 120000;

// Where the script runner is: beside the program, unless a test has chosen another one.
std::string ScriptRunnerPath();
void OverrideScriptRunnerPath(std::string path);

// The runner's jobs: "version.cfg" (reports "name"), "checkver.ulf" (reports "version"), and
// "version.cfg" then "UpdateSelf_setup.ulf" in one state (reports the script's calls).
enum class ScriptJob { VersionConfig, CheckVersion, Setup };

enum class ScriptEnd {
    Finished,  // the runner ended by itself with success
    Failed,    // it could not start, failed, or spoke no calls
    TimedOut,  // killed at its limit
    Stopped,   // killed because `stop` was set
};

// Runs a job for the scripts in `dir` and hands each call to `on_call` as it arrives (on this
// thread). The runner's diagnostics lines become this process's. Returns how it ended; the
// runner is gone by then.
ScriptEnd RunScriptJob(ScriptJob job, const std::string& dir, int limit_ms, const std::function<void(const ScriptCall&)>& on_call,
                       platform::Waitable* stop = nullptr);

}  // namespace updater
