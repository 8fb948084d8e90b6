// Runs the benchmarks of one executable as Google Benchmark does, then prints one summary
// line per registered comparison (prefixed "SUMMARY " so a driver can collect them).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <vector>

#include "bench/support/Comparison.h"

namespace benchsupport {
namespace {

struct Comparison {
    std::string name, ours, reference;
    Measure measure;
};

// Comparisons are registered by static initialisers in other source files, before main. A static
// inside the function is built on first use, so it exists however those initialisers are ordered.
std::vector<Comparison>& Comparisons() {
    static std::vector<Comparison> comparisons;
    return comparisons;
}

// Forwards to the console and keeps each benchmark's figures (the mean of repetitions when
// there are several, else the single run).
class RecordingReporter : public benchmark::ConsoleReporter {
public:
    RecordingReporter() : ConsoleReporter(OO_Tabular) {}

    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const auto& run : runs) {
            // A benchmark whose runs all ended in SkipWithError gets no figures, and main then
            // leaves out its comparison.
            if (run.error_occurred) continue;
            const bool aggregate = run.run_type == Run::RT_Aggregate;
            if (aggregate && run.aggregate_name != "mean") continue;
            // The function name lacks suffixes such as "/iterations:10/real_time", so it equals
            // the plain name given to RegisterComparison.
            const std::string name = run.run_name.function_name;
            // Once a mean is stored, single runs no longer replace it. Until then the latest
            // single run wins.
            if (!aggregate && seen_aggregate_.count(name)) continue;
            if (aggregate) seen_aggregate_[name] = true;
            Figures& figures = figures_[name];
            // The adjusted time is per iteration in the run's own unit, so 2.5 ms becomes 2.5 *
            // 1e3 = 2500 microseconds.
            figures.microseconds = run.GetAdjustedRealTime() * Scale(run.time_unit);
            // The counter exists only when the benchmark called SetBytesProcessed; without it the
            // rate stays 0. Megabytes are decimal here.
            const auto bytes = run.counters.find("bytes_per_second");
            figures.megabytes_per_second = bytes == run.counters.end() ? 0.0 : bytes->second.value / 1e6;
        }
    }

    struct Figures {
        double microseconds = 0;
        double megabytes_per_second = 0;
    };
    const std::map<std::string, Figures>& AllFigures() const { return figures_; }

private:
    static double Scale(benchmark::TimeUnit unit) {
        switch (unit) {
            case benchmark::kNanosecond: return 1e-3;
            case benchmark::kMicrosecond: return 1.0;
            case benchmark::kMillisecond: return 1e3;
            case benchmark::kSecond: return 1e6;
        }
        return 1.0;
    }

    std::map<std::string, Figures> figures_;
    std::map<std::string, bool> seen_aggregate_;
};

}  // namespace

// Returns true so that a call can initialise a namespace-scope constant and several calls can be
// joined with &&.
bool RegisterComparison(const std::string& name, const std::string& ours, const std::string& reference, Measure measure) {
    Comparisons().push_back({name, ours, reference, measure});
    return true;
}

}  // namespace benchsupport

int main(int argc, char** argv) {
    using namespace benchsupport;
    benchmark::Initialize(&argc, argv);
    RecordingReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    const auto& figures = reporter.AllFigures();
    for (const auto& comparison : Comparisons()) {
        const auto ours = figures.find(comparison.ours);
        const auto reference = figures.find(comparison.reference);
        // A comparison needs both sides, so running with a filter that leaves one out prints no
        // line for it.
        if (ours == figures.end() || reference == figures.end()) continue;
        const bool time = comparison.measure == Measure::MicrosecondsPerIteration;
        const double a = time ? ours->second.microseconds : ours->second.megabytes_per_second;
        const double b = time ? reference->second.microseconds : reference->second.megabytes_per_second;
        const char* unit = time ? "us" : "MB/s";
        // For times a ratio below 1 means ours is faster, for MB/s a ratio above 1: 1200 us
        // against 1000 us prints 1.200. A zero reference prints 0.000 instead of dividing by it.
        std::printf("SUMMARY %s: ours=%.2f %s reference=%.2f %s ratio=%.3f\n", comparison.name.c_str(), a, unit, b, unit,
                    b != 0 ? a / b : 0.0);
    }
    return 0;
}
