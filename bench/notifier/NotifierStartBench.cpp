// From process start until the notifier's window is up: RezoRivero (its window found by its
// class, which it opens as it shows the window) against a bare Qt program showing a frameless
// 422 x 282 window with the same texts in the same fonts (which marks a file when shown), same
// run, both polled every millisecond.
#include <benchmark/benchmark.h>

#include <QGuiApplication>

#include <filesystem>
#include <functional>
#include <string>

#include "bench/support/Comparison.h"
#include "bench/support/PollUntil.h"
#include "common/StringTable.h"
#include "notifier/RezoRiveroDlg.h"
#include "platform/ChildProcess.h"
#include "platform/gui/Canvas.h"
#include "platform/WindowEndpoint.h"
#include "tests/support/PrivateRuntime.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace {

struct Setup {
    testsupport::TempFolder folder;
    testsupport::PrivateRuntime runtime;  // no RiderIruv and no other notifier here
    testsupport::ScopedEnv offscreen{"QT_QPA_PLATFORM", "offscreen"};
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void StartUntilShown(benchmark::State& state, const std::vector<std::string>& argv, const std::function<bool()>& shown,
                     const std::function<void()>& reset) {
    for (auto _ : state) {
        platform::SpawnRequest request;
        request.argv = argv;
        auto child = platform::ChildProcess::Spawn(request);
        if (!child || !benchsupport::PollUntil(shown)) state.SkipWithError("no window");
        state.PauseTiming();
        if (child) {
            child->Terminate();
            child->Wait(10000);
        }
        reset();
        state.ResumeTiming();
    }
}

void BM_RezoRivero(benchmark::State& state) {
    TheSetup();
    StartUntilShown(
        state, {REZORIVERO_PATH}, [] { return platform::WindowEndpointClient::Find(notifier::kNotifierWindowClass).has_value(); }, [] {});
}
BENCHMARK(BM_RezoRivero)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

// The reference's command line: the face and the pixel sizes the notifier's fonts come to here,
// and its texts (title, heading, lines, button).
std::vector<std::string> BareWindowCommand(const std::string& marker) {
    static int argc = 1;
    static char name[] = "notifier_bench";
    static char* argv[] = {name, nullptr};
    static QGuiApplication application(argc, argv);
    const std::string face = gui::PreferredFace();
    std::vector<std::string> command = {BARE_NOTIFIER_WINDOW_PATH, marker, face,
                                        std::to_string(gui::MakeFontOfLineHeight(face, 20, 500).pixelSize()),
                                        std::to_string(gui::MakeFontOfLineHeight(face, 30, 500).pixelSize())};
    for (const int text : {102, 439, 440, 441, 442, 443}) command.push_back(common::LoadString(text));
    return command;
}

void BM_BareFramelessWindow(benchmark::State& state) {
    const std::string marker = TheSetup().folder / "shown";
    StartUntilShown(
        state, BareWindowCommand(marker), [&] { return std::filesystem::exists(marker); },
        [&] { std::filesystem::remove(marker); });
}
BENCHMARK(BM_BareFramelessWindow)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);

const bool registered = benchsupport::RegisterComparison(
    "Start until the notifier's window is up (RezoRivero vs a bare frameless window of the same texts and fonts)",
                                                         "BM_RezoRivero", "BM_BareFramelessWindow",
                                                         benchsupport::Measure::MicrosecondsPerIteration);

}  // namespace
