// CDumpApk::Inspect of a multi-megabyte APK against a bare `aapt d badging` plus `7z e` of its
// icon, the same file and tools in the same run: what the runner, the parsing and the private
// icon folder add to the two tools' own work.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <fcntl.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>

#include "apps/DumpApk.h"
#include "bench/support/Comparison.h"
#include "tests/support/ProgramFolder.h"

extern char** environ;

namespace {

const std::string kApk = std::string(TEST_APK_DIR) + "/large.apk";
constexpr const char* kIconEntry = "res/drawable/ic.png";

void Spawn(std::vector<std::string> arguments, benchmark::State& state) {
    std::vector<char*> argv;
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    if (::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) state.SkipWithError("spawn failed");
    ::posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    ::waitpid(pid, &status, 0);
}

void BM_Inspect(benchmark::State& state) {
    testsupport::ProgramFolder program;
    program.Install("aapt", "/usr/bin/aapt");
    program.Install("7z", "/usr/bin/7z");
    apps::CDumpApk dump;
    dump.apkPath = kApk;
    for (auto _ : state) {
        if (!dump.Inspect()) state.SkipWithError("inspect failed");
        state.PauseTiming();
        std::filesystem::remove_all(std::filesystem::path(dump.iconFile).parent_path());
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Inspect)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_BareAaptAnd7z(benchmark::State& state) {
    testsupport::ProgramFolder program;
    const std::string output = program / "out";
    for (auto _ : state) {
        Spawn({"/usr/bin/aapt", "d", "badging", kApk}, state);
        Spawn({"/usr/bin/7z", "e", "-y", "-o" + output, kApk, kIconEntry}, state);
        state.PauseTiming();
        std::filesystem::remove_all(output);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_BareAaptAnd7z)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

const bool registered = benchsupport::RegisterComparison("Inspect of a multi-megabyte APK", "BM_Inspect",
                                                         "BM_BareAaptAnd7z",
                                                         benchsupport::Measure::MicrosecondsPerIteration);

}  // namespace
