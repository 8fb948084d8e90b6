// From process start until both store pages of the sample store have loaded: RiderIruv (an
// installed copy pointed at the store) against a bare Qt program with two web views loading
// the same pages, same run. Each page tells the store when it is complete.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/Comparison.h"
#include "bench/support/PollUntil.h"
#include "common/ProcessHelpers.h"
#include "platform/ChildProcess.h"
#include "tests/support/Loopback.h"
#include "tests/support/PrivateRuntime.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tools/storeserver/SampleStore.h"

namespace {

struct Setup {
    testsupport::TempFolder root;
    testsupport::PrivateRuntime runtime;
    testsupport::ScopedEnv env[5] = {{"QT_QPA_PLATFORM", "offscreen"},
                                     {"DAVIRA_SYSFS_ROOT", root / "sysfs"},
                                     {"ANDROID_ADB_SERVER_PORT", std::to_string(testsupport::UnusedPort())},
                                     {"HOME", root / "home"},
                                     {"http_proxy", ""}};
    storeserver::StoreServer server;
    storeserver::SampleStore store{server, TEST_APK_DIR};
    std::string program;

    Setup() {
        std::filesystem::create_directories(root / "sysfs");
        platform::SpawnRequest install;
        install.argv = {CMAKE_COMMAND, "--install", BUILD_DIR, "--prefix", root / "prefix"};
        if (auto child = platform::ChildProcess::Spawn(install)) child->Wait(120000);
        program = root / "prefix/lib/RiderIruv/RiderIruv";
        store.WriteSettings(root / "prefix/lib/RiderIruv/Davira.cfg");
    }
    ~Setup() { common::KillAdbProcesses(); }
};

// Built on the first call and shared by both benchmarks, so the install runs once, before the
// timed loop starts.
Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void StartUntilLoaded(benchmark::State& state, const std::vector<std::string>& argv) {
    auto& setup = TheSetup();
    for (auto _ : state) {
        const int before = setup.store.LoadedPages();
        platform::SpawnRequest request;
        request.argv = argv;
        auto child = platform::ChildProcess::Spawn(request);
        if (!child || !benchsupport::PollUntil([&] { return setup.store.LoadedPages() >= before + 2; }))
            state.SkipWithError("the pages did not load");
        state.PauseTiming();
        if (child) {
            child->Terminate();
            child->Wait(10000);
        }
        state.ResumeTiming();
    }
}

void BM_RiderIruvStorePages(benchmark::State& state) { StartUntilLoaded(state, {TheSetup().program}); }
// Real time, because the work is done in child processes that this thread's CPU time does not
// include.
BENCHMARK(BM_RiderIruvStorePages)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BareTwoWebViews(benchmark::State& state) {
    auto& setup = TheSetup();
    StartUntilLoaded(state, {BARE_STORE_PAGES_PATH, setup.server.Url("/store/game.html"), setup.server.Url("/store/app.html")});
}
BENCHMARK(BM_BareTwoWebViews)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(10);

const bool registered = benchsupport::RegisterComparison("Start until both store pages have loaded (RiderIruv vs two bare web views)",
                                                         "BM_RiderIruvStorePages", "BM_BareTwoWebViews",
                                                         benchsupport::Measure::MicrosecondsPerIteration);

}  // namespace
