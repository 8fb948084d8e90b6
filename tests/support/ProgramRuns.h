#pragma once

#include <sys/wait.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/ChildProcess.h"

namespace testsupport {

// Starts a program with the test's environment, without waiting.
inline std::unique_ptr<platform::ChildProcess> Start(std::vector<std::string> argv) {
    platform::SpawnRequest request;
    request.argv = std::move(argv);
    return platform::ChildProcess::Spawn(request);
}

// The exit code of a program that ended (-1 when it did not end normally).
inline int ExitCodeOf(platform::ChildProcess& child) {
    const auto status = child.WaitStatus();
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

// Runs a program to its end, at most two minutes: its exit code, or -1.
inline int RunToEnd(std::vector<std::string> argv) {
    auto child = Start(std::move(argv));
    if (!child || !child->Wait(120000)) return -1;
    return ExitCodeOf(*child);
}

// The build installed (`cmake --install`) into `prefix`; its program folder with a trailing
// '/', or "" when the install failed.
inline std::string InstallBuild(const std::string& cmake, const std::string& build_dir, const std::string& prefix) {
    if (RunToEnd({cmake, "--install", build_dir, "--prefix", prefix}) != 0) return "";
    return prefix + "/lib/RiderIruv/";
}

}  // namespace testsupport
