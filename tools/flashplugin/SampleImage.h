#pragma once

#include <optional>
#include <string>
#include <vector>

namespace flashplugin {

// A sample firmware image: a text header naming the course of its flash, then anything.
//   DAVIRA-SAMPLE-IMAGE
//   progress=10,37,70,100     percents reported one after another
//   step_ms=200               the pause before each report
//   fail_after=37             (optional) failure once this percent was reported
//   format=ask                (optional) the format question before the first report
struct SampleImage {
    std::vector<int> progress;
    int stepMs = 200;
    std::optional<int> failAfter;
    bool askFormat = false;
};

inline constexpr const char* kSampleImageMagic = "DAVIRA-SAMPLE-IMAGE";

// Nothing for a file that is not a sample image or names no progress.
std::optional<SampleImage> ReadSampleImage(const std::string& path);

}  // namespace flashplugin
