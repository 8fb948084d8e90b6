#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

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

// What a program writes on its standard output until it ends (empty when it could not start).
inline std::string OutputOf(std::vector<std::string> argv) {
    auto pipe = platform::CreatePipe();
    if (!pipe) return {};
    platform::SpawnRequest request;
    request.argv = std::move(argv);
    request.stdout_fd = pipe->write.Get();
    auto child = platform::ChildProcess::Spawn(request);
    pipe->write.Reset();
    if (!child) return {};
    std::string out;
    char buffer[4096];
    for (ssize_t n; (n = ::read(pipe->read.Get(), buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    child->Wait(platform::kInfinite);
    return out;
}

// Starts a program as another program's process would run: through a shell that leaves it
// running in the background, so it is not our child. Its pid, or 0 when it could not start.
// The caller ends it (kill).
inline pid_t StartStranger(const std::vector<std::string>& argv) {
    std::string command;
    for (const auto& word : argv) command += "'" + word + "' ";
    auto pipe = platform::CreatePipe();
    if (!pipe) return 0;
    platform::SpawnRequest request;
    request.argv = {"/bin/sh", "-c", command + ">/dev/null 2>&1 & echo $!"};
    request.stdout_fd = pipe->write.Get();
    auto shell = platform::ChildProcess::Spawn(request);
    pipe->write.Reset();
    if (!shell || !shell->Wait(5000)) return 0;
    char text[32] = {};
    if (::read(pipe->read.Get(), text, sizeof text - 1) <= 0) return 0;
    return static_cast<pid_t>(std::atoi(text));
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
