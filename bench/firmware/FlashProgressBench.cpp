// 1,000 progress reports from the flashing plug-in's thread through the firmware page, repaint
// included (the sample plug-in, an image of 1,000 reports with no pause, from the start report
// to the success report), against 1,000 SendMessage calls from a worker to a bare window that
// only invalidates, same run. The reports hold up the plug-in's own work while they wait.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <atomic>
#include <memory>
#include <string>
#include <thread>

#include "bench/support/Comparison.h"
#include "bench/support/OffscreenApplication.h"
#include "firmware/FirmWareWnd.h"
#include "pagebase/AppMessages.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tools/tabletsim/SysfsUsbDevice.h"
#include "uitoolkit/SkinImages.h"

namespace {

constexpr int kReports = 1000;
constexpr std::uint32_t kMsgTick = platform::WM_USER + 500;

// The main window as the page sees it: when the flash started and ended.
class TimingMain : public gui::Window {
public:
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override {
        if (message == pagebase::kMsgStatusText && wparam == 151) clock.start();
        if (message == pagebase::kMsgStatusText && wparam == 205) elapsed_ns = clock.nsecsElapsed();
        return gui::Window::WindowProc(message, wparam, lparam);
    }
    QElapsedTimer clock;
    qint64 elapsed_ns = -1;
};

class InvalidatingWindow : public gui::Window {
public:
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override {
        if (message == kMsgTick) Invalidate();
        return gui::Window::WindowProc(message, wparam, lparam);
    }
};

// Windows are made per benchmark: none may outlive the application (at exit Qt's thread
// data is gone before static objects).
struct Setup {
    benchsupport::OffscreenApplication app;
    testsupport::ProgramFolder program;
    testsupport::TempFolder sysfs;
    testsupport::ScopedEnv root{"DAVIRA_SYSFS_ROOT", sysfs.Path()};
    bool skin = uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH);

    Setup() {
        for (const char* file : {firmware::CFirmWareWnd::kManagerFile, firmware::CFirmWareWnd::kPluginFile})
            program.Install(file, std::string(PROGRAM_DIR) + "/" + file);
        std::string header = "DAVIRA-SAMPLE-IMAGE\nprogress=";
        for (int report = 0; report < kReports; ++report) header += std::to_string(report % 101) + (report + 1 < kReports ? "," : "");
        testsupport::WriteFile(program / "bench.img", header + "\nstep_ms=0\n\n");
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_ProgressThroughThePage(benchmark::State& state) {
    auto& setup = TheSetup();
    TimingMain main;
    main.resize(1020, 700);
    main.show();
    firmware::CFirmWareWnd page(&main);
    page.setGeometry(1, 87, 1018, 582);
    page.Initialise();
    page.show();
    if (!page.SetFirmwareImage(setup.program / "bench.img")) state.SkipWithError("the plug-in refused the image");
    tabletsim::SysfsUsbDevice flashing;
    flashing.root = setup.sysfs.Path();
    flashing.product_id = tabletsim::SysfsUsbDevice::kFlashModeProductId;
    flashing.flashing_mode = true;
    for (auto _ : state) {
        main.elapsed_ns = -1;
        flashing.Plug();  // a new stay in flashing mode: the plug-in flashes
        if (!testsupport::ProcessUntil([&] { return main.elapsed_ns >= 0; }, 60000)) state.SkipWithError("no flash");
        state.SetIterationTime(static_cast<double>(main.elapsed_ns) / 1e9);
        flashing.Unplug();
        gui::SendMessage(&page, platform::WM_COMMAND, firmware::CFirmWareWnd::kCmdStart, 0);  // "完成"
    }
}
BENCHMARK(BM_ProgressThroughThePage)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_BareSendMessages(benchmark::State& state) {
    TheSetup();
    InvalidatingWindow window;
    window.resize(400, 300);
    window.show();
    for (auto _ : state) {
        std::atomic<qint64> elapsed_ns{-1};
        std::thread worker([&] {
            QElapsedTimer clock;
            clock.start();
            for (int report = 0; report < kReports; ++report) gui::SendMessage(&window, kMsgTick, 0, 0);
            elapsed_ns = clock.nsecsElapsed();
        });
        testsupport::ProcessUntil([&] { return elapsed_ns >= 0; }, 60000);
        worker.join();
        state.SetIterationTime(static_cast<double>(elapsed_ns) / 1e9);
    }
}
BENCHMARK(BM_BareSendMessages)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

const bool registered = benchsupport::RegisterComparison("1,000 flashing progress reports (through the page vs bare SendMessage)",
                                                         "BM_ProgressThroughThePage", "BM_BareSendMessages",
                                                         benchsupport::Measure::MicrosecondsPerIteration);

}  // namespace
