// Four 256 MiB downloads at once through DownloadFile against libcurl fetching the same four at
// once on four threads, each writing its file and syncing it at its end as DownloadFile does,
// from the same loopback store server in the same run.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <vector>

#include "bench/support/Comparison.h"
#include "download/DownloadFile.h"
#include "tests/support/TempFolder.h"
#include "tools/storeserver/StoreServer.h"

namespace {

// Compares download throughput with several transfers running at once. One loopback server offers
// the generated files, and both benchmarks write them to the same target paths. Each iteration
// starts all transfers before waiting for the first, then deletes the results with the clock
// stopped.
constexpr int kFiles = 4;
// 268,435,456 bytes. The ll suffix makes this 64-bit, as are the totals below: three iterations of
// four files come to 3,221,225,472 bytes, too many for 32 bits.
constexpr std::int64_t kSize = 256ll << 20;

struct Setup {
    storeserver::StoreServer server;
    testsupport::TempFolder folder;
    // The proxy variables are cleared before any transfer, since curl would otherwise send even
    // these loopback requests through a proxy.
    Setup() {
        ::unsetenv("http_proxy");
        ::unsetenv("ALL_PROXY");
        for (int index = 0; index < kFiles; ++index) server.AddGenerated("/b" + std::to_string(index) + ".apk", kSize, index);
    }
    std::string Url(int index) const { return server.Url("/b" + std::to_string(index) + ".apk"); }
    std::string Target(int index) const { return folder / ("b" + std::to_string(index) + ".apk"); }
    // Removing a file that is not there is no error, so this also works after a failed download.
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

// One transfer as a plain libcurl program makes it: the body written to the file as it comes,
// the file synced and closed at the end.
bool LibcurlTransfer(const std::string& url, const std::string& target) {
    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    CURL* curl = curl_easy_init();
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &fd);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, +[](char* data, std::size_t size, std::size_t count, void* file) -> std::size_t {
        const std::size_t bytes = size * count;
        for (std::size_t written = 0; written < bytes;) {
            const ssize_t now = ::write(*static_cast<int*>(file), data + written, bytes - written);
            if (now <= 0) return 0;
            written += static_cast<std::size_t>(now);
        }
        return bytes;
    });
    const bool fetched = curl_easy_perform(curl) == CURLE_OK;
    curl_easy_cleanup(curl);
    const bool synced = ::fsync(fd) == 0;
    return ::close(fd) == 0 && fetched && synced;
}

void BM_FourLibcurlTransfers(benchmark::State& state) {
    auto& setup = TheSetup();
    curl_global_init(CURL_GLOBAL_DEFAULT);
    for (auto _ : state) {
        std::vector<std::future<bool>> transfers;
        for (int index = 0; index < kFiles; ++index)
            transfers.push_back(std::async(std::launch::async, [&, index] { return LibcurlTransfer(setup.Url(index), setup.Target(index)); }));
        for (auto& transfer : transfers)
            if (!transfer.get()) state.SkipWithError("a transfer failed");
        state.PauseTiming();
        setup.Clean();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kFiles * kSize);
}
BENCHMARK(BM_FourLibcurlTransfers)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

const bool registered = benchsupport::RegisterComparison("Four 256 MiB downloads at once (DownloadFile vs libcurl, each file synced at its end)",
                                                         "BM_FourDownloads", "BM_FourLibcurlTransfers", benchsupport::Measure::MegabytesPerSecond);

}  // namespace
