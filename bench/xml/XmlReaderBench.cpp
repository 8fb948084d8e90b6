// The companion's app-list reply (300 apps, ~20 KB icons each, about 8 MB): our reader's load
// and full walk against pugixml on the same file, and DecodeBase64 on the icon texts against a
// plain table decoder.
#include <benchmark/benchmark.h>
#include <pugixml.hpp>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/Comparison.h"
#include "tests/support/AppListReply.h"
#include "xml/Base64.h"
#include "xml/XmlDoc.h"

namespace {

constexpr int kApps = 300;
// Four characters carry three bytes: 27308 / 4 * 3 = 20481. With 300 apps the icons alone make
// 8,192,400 characters.
constexpr std::size_t kIconChars = 27308;  // a 20 KB image in Base64
constexpr const char* kFields[] = {"packageName", "versionCode", "versionName", "size", "label"};

// Writes the reply to disk for the two readers, then walks it once with CXmlDoc to collect the
// icon texts, so both decoders get the same input.
struct Reply {
    std::string path;
    std::size_t bytes = 0;
    std::vector<std::string> icons;
    // Counts Base64 characters, not decoded bytes, so the MB/s of both decoders is a rate of
    // input.
    std::size_t icon_bytes = 0;

    Reply() {
        const std::string text = testsupport::MakeAppListReply(kApps, kIconChars);
        // The process id keeps two runs at the same time from writing and removing each other's
        // file.
        path = (std::filesystem::temp_directory_path() / ("riderIruv-bench-applist-" + std::to_string(::getpid()) + ".xml")).string();
        std::ofstream(path, std::ios::binary) << text;
        bytes = text.size();
        xml::CXmlDoc doc;
        doc.LoadFile(path);
        doc.FindNext("appsList");
        doc.Enter();
        while (doc.FindNext("app")) {
            doc.Enter();
            if (doc.FindNext("icon")) icons.push_back(doc.GetRawContent());
            doc.Leave();
            icon_bytes += icons.back().size();
        }
    }
    ~Reply() { std::filesystem::remove(path); }
};

const Reply& TheReply() {
    static const Reply reply;
    return reply;
}

// Enter and Leave are paired around each app, so that the next FindNext("app") goes on at the
// level of the list and not among the app's children.
void BM_XmlDocLoadAndWalk(benchmark::State& state) {
    const Reply& reply = TheReply();
    for (auto _ : state) {
        xml::CXmlDoc doc;
        if (!doc.LoadFile(reply.path)) state.SkipWithError("not well-formed");
        doc.FindNext("appsList");
        doc.Enter();
        std::size_t seen = 0;
        while (doc.FindNext("app")) {
            for (const char* field : kFields) seen += doc.GetAttribute(field).size();
            doc.Enter();
            if (doc.FindNext("icon")) seen += doc.GetRawContent().size();
            doc.Leave();
        }
        // The summed sizes are handed over as a used result, which keeps the compiler from
        // dropping the reads.
        benchmark::DoNotOptimize(seen);
    }
    // Both readers report the size of the whole file per pass, so their rates compare directly.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.bytes));
}
BENCHMARK(BM_XmlDocLoadAndWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PugixmlLoadAndWalk(benchmark::State& state) {
    const Reply& reply = TheReply();
    for (auto _ : state) {
        pugi::xml_document doc;
        if (!doc.load_file(reply.path.c_str())) state.SkipWithError("pugixml failed");
        std::size_t seen = 0;
        for (const pugi::xml_node app : doc.child("appsList").children("app")) {
            // Each value is copied into a std::string, so pugixml's side pays for making strings
            // as well. A missing attribute reads as empty text and adds 0.
            for (const char* field : kFields) seen += std::string(app.attribute(field).as_string()).size();
            seen += std::string(app.child("icon").child_value()).size();
        }
        benchmark::DoNotOptimize(seen);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.bytes));
}
BENCHMARK(BM_PugixmlLoadAndWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DecodeBase64(benchmark::State& state) {
    const Reply& reply = TheReply();
    // Allocated once, outside the timed loop. Its 2 MiB is far more than the roughly 20 KB one
    // icon decodes to.
    std::vector<std::uint8_t> out(2097152);
    for (auto _ : state)
        for (const auto& icon : reply.icons) benchmark::DoNotOptimize(xml::DecodeBase64(icon, out));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.icon_bytes));
}
BENCHMARK(BM_DecodeBase64)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The textbook decoder: one table lookup per character, skipping what is not Base64.
std::size_t PlainTableDecode(std::string_view text, std::uint8_t* out) {
    // Built on the first call. Characters outside the alphabet hold -1, and lookups go through
    // unsigned char because a negative char would index before the table.
    static const std::array<int, 256> table = [] {
        std::array<int, 256> t{};
        t.fill(-1);
        const std::string alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (std::size_t i = 0; i < alphabet.size(); ++i) t[static_cast<unsigned char>(alphabet[i])] = static_cast<int>(i);
        return t;
    }();
    // The low count bits of bits are still waiting to be written. For "TWFu", T (19) and W (22)
    // give 12 bits, 1238; shifted right by 4 that is 77, 'M', with 4 bits left over. F and u
    // complete 'a' and 'n'.
    std::uint32_t bits = 0;
    int count = 0;
    std::size_t written = 0;
    for (const char c : text) {
        // Padding ends the text, and fewer than 8 leftover bits are dropped: "TQ==" writes only
        // 'M'.
        if (c == '=') break;
        const int value = table[static_cast<unsigned char>(c)];
        if (value < 0) continue;
        // Bits already written move up and finally fall off the top. The cast to one byte below
        // removes those still present, so they need no masking.
        bits = (bits << 6) | static_cast<std::uint32_t>(value);
        count += 6;
        if (count >= 8) {
            count -= 8;
            out[written++] = static_cast<std::uint8_t>(bits >> count);
        }
    }
    return written;
}

void BM_PlainTableBase64(benchmark::State& state) {
    const Reply& reply = TheReply();
    // PlainTableDecode gets a bare pointer and checks no size, so this buffer must hold three
    // bytes for every four characters of the longest icon.
    std::vector<std::uint8_t> out(2097152);
    for (auto _ : state)
        for (const auto& icon : reply.icons) benchmark::DoNotOptimize(PlainTableDecode(icon, out.data()));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * reply.icon_bytes));
}
BENCHMARK(BM_PlainTableBase64)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Compared by rate, so a ratio above 1 means our code is faster. RegisterComparison returns true,
// so && goes on to the second call.
const bool registered =
    benchsupport::RegisterComparison("XML load+walk of an 8 MB app list", "BM_XmlDocLoadAndWalk", "BM_PugixmlLoadAndWalk",
                                     benchsupport::Measure::MegabytesPerSecond) &&
    benchsupport::RegisterComparison("DecodeBase64 of the icons", "BM_DecodeBase64", "BM_PlainTableBase64",
                                     benchsupport::Measure::MegabytesPerSecond);

}  // namespace
