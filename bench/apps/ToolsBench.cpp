// The tools page's worker against bare adb, the same tablet, files and adb in the same run:
// a backup of ten 2 MiB apps against ten `adb pull`, a batch install of ten APKs against ten
// `adb install`. What the worker adds: the temporary name, the byte check, the result line.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/ToolsWorker.h"
#include "bench/support/Comparison.h"
#include "tests/support/RealAdb.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace {

constexpr int kApps = 10;

// The tablet, the target folder and both item lists are shared by all four benchmarks, so the
// worker and bare adb handle the same files.
struct Setup {
    testsupport::RealAdb adb;
    std::unique_ptr<tabletsim::SimulatedTablet> tablet;
    testsupport::TempFolder folder;
    std::vector<std::string> names, apks;

    Setup() {
        tabletsim::SimulatedTabletOptions options;
        options.adb_server_port = adb.ServerPort();
        tablet = std::make_unique<tabletsim::SimulatedTablet>(options);
        for (int index = 0; index < kApps; ++index) {
            tabletsim::AppPackage app;
            app.package = "com.example.padded" + std::to_string(index);
            // 2 << 20 is 2,097,152 bytes, filled with one letter per app from 'a' to 'j'. This is
            // no valid APK, which is enough for a pull, as it only copies bytes.
            app.apk_bytes = std::string(2 << 20, static_cast<char>('a' + index));
            tablet->State().AddPackage(app);
            // The file name under /data/app, such as com.example.padded0-1.apk; both backup
            // benchmarks build their remote path from it.
            names.push_back(app.package + "-1.apk");
            // Installs need real APKs: even places use notes.apk and odd ones demo.apk, so from
            // the third item on a package is installed over itself.
            apks.push_back(std::string(TEST_APK_DIR) + (index % 2 ? "/demo.apk" : "/notes.apk"));
        }
        // Started once all packages are in place; the wait then ensures adb lists the device
        // before a benchmark uses it.
        tablet->Start();
        adb.WaitForDevices({tablet->Serial() + "\tdevice"});
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// Backs up for kBackup and installs for any other mode. For a backup, `items` are file names on
// the tablet; for an install, local paths.
void RunWorker(benchmark::State& state, int mode, const std::vector<std::string>& items) {
    auto& setup = TheSetup();
    devicelink::CAdbClient client;
    platform::Event cancel{true};
    for (auto _ : state) {
        // Turning names into backup items happens inside the timed loop, so it counts as the
        // worker's cost.
        const auto outcome = mode == apps::CToolsWorker::kBackup
                                 ? apps::CToolsWorker::RunBackup(client, apps::CToolsWorker::BackupItemsFromNames(items), setup.folder.Path() + "/", cancel, {})
                                 : apps::CToolsWorker::RunInstalls(client, items, cancel, {});
        if (outcome != apps::CToolsWorker::Outcome::Done)
            state.SkipWithError("the list failed");
    }
}

void BM_WorkerBackup(benchmark::State& state) { RunWorker(state, apps::CToolsWorker::kBackup, TheSetup().names); }
BENCHMARK(BM_WorkerBackup)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Pulls to the same folder and names as the worker's backup, so rounds overwrite existing files
// there.
void BM_BareAdbPull(benchmark::State& state) {
    auto& setup = TheSetup();
    for (auto _ : state)
        for (const auto& name : setup.names)
            if (setup.adb.Run({"pull", "/data/app/" + name, setup.folder / name}).exit_code != 0) state.SkipWithError("pull failed");
}
BENCHMARK(BM_BareAdbPull)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_WorkerBatchInstall(benchmark::State& state) { RunWorker(state, apps::CToolsWorker::kBatchInstall, TheSetup().apks); }
BENCHMARK(BM_WorkerBatchInstall)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Success is read from adb's output and not from its exit code. The -r matches the worker's
// reinstall.
void BM_BareAdbInstall(benchmark::State& state) {
    auto& setup = TheSetup();
    for (auto _ : state)
        for (const auto& apk : setup.apks)
            if (setup.adb.Run({"install", "-r", apk}).out.find("Success") == std::string::npos) state.SkipWithError("install failed");
}
BENCHMARK(BM_BareAdbInstall)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Each pair names the worker's benchmark first and the bare one second; the second pair is
// registered only if the first call returns true.
const bool registered =
    benchsupport::RegisterComparison("Backup of ten 2 MiB apps (worker vs adb pull)", "BM_WorkerBackup", "BM_BareAdbPull",
                                     benchsupport::Measure::MicrosecondsPerIteration) &&
    benchsupport::RegisterComparison("Batch install of ten APKs (worker vs adb install)", "BM_WorkerBatchInstall", "BM_BareAdbInstall",
                                     benchsupport::Measure::MicrosecondsPerIteration);

}  // namespace
