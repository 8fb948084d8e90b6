#pragma once

#include <string>

namespace benchsupport {

// How a comparison reads a benchmark's result.
enum class Measure {
    MicrosecondsPerIteration,  // real time
    MegabytesPerSecond,        // bytes processed (SetBytesProcessed) per second of real time
};

// A line of the closing summary: "<name>: ours=<v> <unit> reference=<v> <unit> ratio=<ours/reference>".
// Both benchmarks must run in the same process.
bool RegisterComparison(const std::string& name, const std::string& ours, const std::string& reference, Measure measure);

}  // namespace benchsupport
