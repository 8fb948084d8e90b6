// Four 256 MiB downloads at once through DownloadFile against the curl command line fetching
// the same four at once, from the same loopback store server in the same run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <future>
#include <vector>

#include "bench/support/Comparison.h"
#include "download/DownloadFile.h"
#include "platform/ChildProcess.h"
#include "tests/support/TempFolder.h"
#include "tools/storeserver/StoreServer.h"

namespace {

constexpr int kFiles = 4;
constexpr std::int64_t kSize = 256ll << 20;

struct Setup {
    storeserver::StoreServer server;
    testsupport::TempFolder folder;
    Setup() {
        ::unsetenv("http_proxy");
        ::unsetenv("ALL_PROXY");
        for (int index = 0; index < kFiles; ++index) server.AddGenerated("/b" + std::to_string(index) + ".apk", kSize, index);
    }
    std::string Url(int index) const { return server.Url("/b" + std::to_string(index) + ".apk"); }
    std::string Target(int index) const { return folder / ("b" + std::to_string(index) + ".apk"); }
    void Clean() const {
        for (int index = 0; index < kFiles; ++index) std::filesystem::remove(Target(index));
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_FourDownloads(benchmark::State& state) {
    auto& setup = TheSetup();
    for (auto _ : state) {
        std::vector<std::future<download::DownloadOutcome>> transfers;
        for (int index = 0; index < kFiles; ++index)
            transfers.push_back(std::async(std::launch::async, [&, index] {
                return download::DownloadFile(setup.Url(index), setup.Target(index), [] { return false; }, {});
            }));
        for (auto& transfer : transfers)
            if (transfer.get() != download::DownloadOutcome::Complete) state.SkipWithError("a download failed");
        state.PauseTiming();
        setup.Clean();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kFiles * kSize);
}
BENCHMARK(BM_FourDownloads)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_FourCurlCommands(benchmark::State& state) {
    auto& setup = TheSetup();
    for (auto _ : state) {
        std::vector<std::unique_ptr<platform::ChildProcess>> children;
        for (int index = 0; index < kFiles; ++index) {
            platform::SpawnRequest request;
            request.argv = {"curl", "-s", "-f", "-o", setup.Target(index), setup.Url(index)};
            children.push_back(platform::ChildProcess::Spawn(request));
        }
        for (auto& child : children) {
            const auto status = child && child->Wait(platform::kInfinite) ? child->WaitStatus() : std::nullopt;
            if (!status || *status != 0) state.SkipWithError("curl failed");
        }
        state.PauseTiming();
        setup.Clean();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kFiles * kSize);
}
BENCHMARK(BM_FourCurlCommands)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

const bool registered = benchsupport::RegisterComparison("Four 256 MiB downloads at once (DownloadFile vs curl)", "BM_FourDownloads",
                                                         "BM_FourCurlCommands", benchsupport::Measure::MegabytesPerSecond);

}  // namespace
