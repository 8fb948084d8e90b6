// Round trip of a trivial child through CAdbClient::RunCommand (pipes, reader thread, output
// text) against a bare posix_spawn + waitpid of the same program.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench/support/Comparison.h"
#include "common/AppValues.h"
#include "devicelink/AdbClient.h"
#include "tests/support/Loopback.h"
#include "tests/support/ScopedEnv.h"

// Measures what the adb client adds to starting a child process. A temporary folder makes
// /bin/true stand in for adb, so RunCommand pays for its own plumbing and hardly any work in the
// child. The reference spawns the same program with the same argument and only waits for it.
extern char** environ;

namespace {

constexpr const char* kTrivialProgram = "/bin/true";

// A program folder whose "adb" is the trivial program.
class TrivialAdbFolder {
public:
    TrivialAdbFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "riderIruv-bench-XXXXXX").string();
        folder_ = ::mkdtemp(pattern.data());
        std::filesystem::create_symlink(kTrivialProgram, folder_ / "adb");
        common::App().ExeDir = folder_.string() + "/";
    }
    ~TrivialAdbFolder() { std::filesystem::remove_all(folder_); }

private:
    std::filesystem::path folder_;
};

void BM_RunCommand(benchmark::State& state) {
    TrivialAdbFolder folder;
    // No server on the port: the companion benchmark's adb server, run before in this process,
    // would make every call ask the trivial program its version too (it has none to cache).
    testsupport::ScopedEnv port("ANDROID_ADB_SERVER_PORT", std::to_string(testsupport::UnusedPort()));
    devicelink::CAdbClient client;
    for (auto _ : state) {
        auto text = client.RunCommand("get-state", platform::kInfinite);
        if (!text) state.SkipWithError("child did not start");
        benchmark::DoNotOptimize(text);
    }
}
BENCHMARK(BM_RunCommand)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_PosixSpawnWaitpid(benchmark::State& state) {
    // posix_spawn takes an array of non-const char pointers, hence local arrays and not
    // kTrivialProgram.
    char program[] = "/bin/true";
    char argument[] = "get-state";
    char* argv[] = {program, argument, nullptr};
    for (auto _ : state) {
        pid_t pid = 0;
        if (::posix_spawn(&pid, program, nullptr, nullptr, argv, environ) != 0) state.SkipWithError("spawn failed");
        int status = 0;
        ::waitpid(pid, &status, 0);
    }
}
BENCHMARK(BM_PosixSpawnWaitpid)->UseRealTime()->Unit(benchmark::kMicrosecond)->MinTime(2.0);

const bool registered = benchsupport::RegisterComparison("RunCommand round trip", "BM_RunCommand",
                                                         "BM_PosixSpawnWaitpid",
                                                         benchsupport::Measure::MicrosecondsPerIteration);

}  // namespace
