// CDumpApk::Inspect of a multi-megabyte APK against a bare `aapt d badging` plus `7z e` of its
// icon, the same file and tools in the same run: what the runner, the parsing and the private
// icon folder add to the two tools' own work.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "apkinspect/DumpApk.h"
#include "bench/support/Comparison.h"
#include "bench/support/QuietRun.h"
#include "tests/support/ProgramFolder.h"

namespace {

const std::string kApk = std::string(TEST_APK_DIR) + "/large.apk";
constexpr const char* kIconEntry = "res/drawable/ic.png";

void BM_Inspect(benchmark::State& state) {
    testsupport::ProgramFolder program;
    program.Install("aapt", "/usr/bin/aapt");
    program.Install("7z", "/usr/bin/7z");
    apkinspect::CDumpApk dump;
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
        if (!benchsupport::QuietRun({"/usr/bin/aapt", "d", "badging", kApk}) ||
            !benchsupport::QuietRun({"/usr/bin/7z", "e", "-y", "-o" + output, kApk, kIconEntry}))
            state.SkipWithError("a tool failed");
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
