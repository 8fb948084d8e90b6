// A 64 MiB installer package through the updater's download (progress notices and the SHA-256
// check included) against a plain libcurl transfer to disk followed by the same check, from
// the same loopback server in the same run.
#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <atomic>
#include <cstdio>
#include <filesystem>

#include "bench/support/Comparison.h"
#include "tests/support/TempFolder.h"
#include "tools/storeserver/StoreServer.h"
#include "updater/PackageCheck.h"
#include "updater/PackageDownload.h"

namespace {

// 64 * 1,048,576 = 67,108,864 bytes.
constexpr std::int64_t kSize = 64ll << 20;

struct Setup {
    storeserver::StoreServer server;
    testsupport::TempFolder folder;
    std::string url, target, digest;
    Setup() {
        ::unsetenv("http_proxy");
        ::unsetenv("ALL_PROXY");
        // The 7 and the size must be the same here and in GeneratedResource below, or the digest
        // would not belong to the bytes the server sends.
        server.AddGenerated("/setup", kSize, 7);
        url = server.Url("/setup");
        target = folder / "setup";
        // The expected digest comes from a local copy of the same bytes, written only so that
        // FileSha256 can read it and removed before the first benchmark starts.
        FILE* file = std::fopen(target.c_str(), "wb");
        const std::string bytes = storeserver::GeneratedResource(7, kSize);
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
        digest = *updater::FileSha256(target);
        std::filesystem::remove(target);
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_UpdaterPackage(benchmark::State& state) {
    auto& setup = TheSetup();
    std::atomic<int> notices{0};
    for (auto _ : state) {
        const auto outcome = updater::DownloadVerifiedPackage(
            {setup.digest, "", setup.url, kSize, 0}, setup.target, [] { return false; }, [&](int, std::int64_t) { ++notices; });
        if (outcome != updater::PackageOutcome::Verified) state.SkipWithError("the package was not verified");
        state.PauseTiming();
        std::filesystem::remove(setup.target);
        state.ResumeTiming();
    }
    state.counters["notices"] = static_cast<double>(notices) / static_cast<double>(state.iterations());
    state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_UpdaterPackage)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// libcurl treats any result other than the number of bytes offered as a write error. It passes
// size as 1, so the item count from fwrite is that number, and a short write ends the transfer.
std::size_t WriteToFile(char* data, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<FILE*>(file));
}

void BM_PlainCurlAndCheck(benchmark::State& state) {
    auto& setup = TheSetup();
    for (auto _ : state) {
        FILE* file = std::fopen(setup.target.c_str(), "wb");
        CURL* curl = curl_easy_init();
        curl_easy_setopt(curl, CURLOPT_URL, setup.url.c_str());
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, WriteToFile);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, file);
        const CURLcode code = curl_easy_perform(curl);
        curl_easy_cleanup(curl);
        // Closing flushes the stdio buffer. PackageMatches reads the file by its path and would
        // otherwise miss the last bytes.
        std::fclose(file);
        // CURLOPT_FAILONERROR is not set, so an HTTP error page also gives CURLE_OK; the digest
        // check is what catches it. After a failed transfer the digest is not computed at all.
        if (code != CURLE_OK || !updater::PackageMatches(setup.target, setup.digest)) state.SkipWithError("the plain transfer failed");
        state.PauseTiming();
        std::filesystem::remove(setup.target);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(state.iterations() * kSize);
}
BENCHMARK(BM_PlainCurlAndCheck)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

const bool registered = benchsupport::RegisterComparison("A 64 MiB update package (updater's download vs libcurl + SHA-256)",
                                                         "BM_UpdaterPackage", "BM_PlainCurlAndCheck",
                                                         benchsupport::Measure::MicrosecondsPerIteration);

}  // namespace
