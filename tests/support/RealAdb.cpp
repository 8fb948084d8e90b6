/*
 * Runs adb from a private program folder and collects its output, error text and exit code. The
 * object's lifetime spans a server start and a server kill, both made through Run like the test's
 * own commands.
 */
#include "tests/support/RealAdb.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include "platform/ChildProcess.h"

namespace testsupport {
namespace {

std::string Drain(int fd) {
    std::string out;
    char buffer[65536];
    for (ssize_t n; (n = ::read(fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    return out;
}

}  // namespace

RealAdb::RealAdb() {
    program_.Install("adb", "/usr/bin/adb");
    Run({"start-server"});
}

RealAdb::~RealAdb() { Run({"kill-server"}); }

AdbRun RealAdb::Run(const std::vector<std::string>& arguments, int timeout_ms) const {
    AdbRun run;
    auto out = platform::CreatePipe();
    auto err = platform::CreatePipe();
    platform::SpawnRequest request;
    request.argv = {program_.Dir() + "adb"};
    request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
    request.stdout_fd = out->write.Get();
    request.stderr_fd = err->write.Get();
    auto child = platform::ChildProcess::Spawn(request);
    // Our copies of the write ends must go, or the reads below would never see the end of the
    // pipes.
    out->write.Reset();
    err->write.Reset();
    if (!child) return run;
    // The server adb starts keeps no copy of our pipes (it sets up its own log), so reading
    // to the end is safe; the time-out guards a client that waits for a device.
    std::thread reader([&] { run.err = Drain(err->read.Get()); });
    // Waits beside the reads, since ending a stuck adb is what lets them finish.
    std::thread killer([&] {
        if (!child->Wait(timeout_ms)) child->Terminate();
    });
    run.out = Drain(out->read.Get());
    reader.join();
    killer.join();
    const auto status = child->WaitStatus();
    run.exit_code = status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
    if (status && WIFSIGNALED(*status)) run.err += "[adb ended by signal " + std::to_string(WTERMSIG(*status)) + "]\n";
    return run;
}

// The whole output must match, so the order of the lines counts and an empty list waits until no
// device is shown.
bool RealAdb::WaitForDevices(const std::vector<std::string>& lines) const {
    std::string expected = "List of devices attached\n";
    for (const auto& line : lines) expected += line + "\n";
    expected += "\n";
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (Run({"devices"}).out == expected) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

}  // namespace testsupport
