// Shapes of reply a tablet or server can send to make a reader slow: each is loaded at size n
// and at 2n. A linear reader takes about twice as long for the second ("ours" is the time at
// 2n, "reference" the time at n, so the ratio should stay near 2; a quadratic one gives 4).
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "bench/support/Comparison.h"
#include "xml/XmlDoc.h"

namespace {

struct Shape {
    const char* name;
    const char* title;
    std::size_t n;
    std::function<std::string(std::size_t)> make;
    const char* attribute;  // read after loading, or nothing
};

// One million open elements, then as many end tags that match none of them.
std::string UnmatchedEndTags(std::size_t n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += "<a>";
    for (std::size_t i = 0; i < n; ++i) text += "</b>";
    return text;
}

// One attribute of n characters outside ASCII.
std::string WideAttribute(std::size_t n) {
    std::string text = "<r a=\"";
    for (std::size_t i = 0; i < n; ++i) text += "\xE4\xB8\xAD";
    return text + "\"/>";
}

// A well-formed root holding n broken constructs, each worth a line of the load log.
std::string LogFlood(std::size_t n) {
    std::string text = "<r>";
    for (std::size_t i = 0; i < n; ++i) text += "</x\xE4\xB8\xAD>";
    return text + "</r>";
}

void Load(benchmark::State& state, const std::string& path, const char* attribute) {
    for (auto _ : state) {
        xml::CXmlDoc doc;
        doc.LoadFile(path);
        if (attribute && doc.FindNext("")) benchmark::DoNotOptimize(doc.GetAttribute(attribute).size());
        benchmark::DoNotOptimize(doc.LoadLog().size());
    }
}

// The documents, read by the benchmarks until the process ends.
struct Files {
    std::vector<std::string> paths;
    ~Files() {
        for (const auto& path : paths) std::filesystem::remove(path);
    }
};

Files& WrittenFiles() {
    static Files files;
    return files;
}

// Writes each document once and registers the pair of benchmarks and their comparison.
bool RegisterShape(const Shape& shape) {
    for (const std::size_t size : {shape.n, 2 * shape.n}) {
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("riderIruv-bench-" + std::string(shape.name) + "-" + std::to_string(size) + "-" +
                                   std::to_string(::getpid()) + ".xml"))
                                     .string();
        std::ofstream(path, std::ios::binary) << shape.make(size);
        WrittenFiles().paths.push_back(path);
        benchmark::RegisterBenchmark((std::string(shape.name) + "_" + std::to_string(size)).c_str(),
                                     [path, attribute = shape.attribute](benchmark::State& state) {
                                         Load(state, path, attribute);
                                     })
            ->Unit(benchmark::kMillisecond)
            ->UseRealTime();
    }
    const std::string prefix = shape.name;
    return benchsupport::RegisterComparison(shape.title, prefix + "_" + std::to_string(2 * shape.n),
                                            prefix + "_" + std::to_string(shape.n),
                                            benchsupport::Measure::MicrosecondsPerIteration);
}

const bool registered = RegisterShape({"BM_UnmatchedEndTags", "XML unmatched end tags, time at 2n over n (n=1M)",
                                       1000000, UnmatchedEndTags, nullptr}) &&
                        RegisterShape({"BM_WideAttribute", "XML 2M-unit non-ASCII attribute, time at 2n over n (n=1M)",
                                       1000000, WideAttribute, "a"}) &&
                        RegisterShape({"BM_LogFlood", "XML load-log flood, time at 2n over n (n=1M)", 1000000,
                                       LogFlood, nullptr});

}  // namespace
