// Finished downloads through the downloads page's threads (inspect, rename after the package,
// install, one at a time) against the bare steps on the same files, tablet and adb in the same
// run: `aapt dump badging`, the rename and `adb install -r`. What the page adds: the icon taken
// out with 7z, the row record, the hand-overs between its threads and the window thread.
#include <benchmark/benchmark.h>

#include <QTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/Comparison.h"
#include "bench/support/OffscreenApplication.h"
#include "bench/support/QuietRun.h"
#include "devicelink/AdbClient.h"
#include "pagebase/AppMessages.h"
#include "platform/ProfileFile.h"
#include "platform/UsbAdbInterfaces.h"
#include "store/DownloadManWnd.h"
#include "tests/support/PrivateRuntime.h"
#include "tests/support/RealAdb.h"
#include "tools/tabletsim/SimulatedTablet.h"
#include "uitoolkit/SkinImages.h"

namespace {

namespace fs = std::filesystem;

const char* const kPackages[] = {"demo.apk", "notes.apk", "chess.apk", "maps.apk", "paint.apk", "atlas.apk"};

// The main window as the page sees it: it counts the installs it hears of.
class CountingMain : public gui::Window {
public:
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override {
        if (message == pagebase::kMsgApkInstalled) ++installed;
        return gui::Window::WindowProc(message, wparam, lparam);
    }
    int installed = 0;
};

struct Setup {
    benchsupport::OffscreenApplication app;
    testsupport::PrivateRuntime runtime;
    testsupport::RealAdb adb;
    testsupport::TempFolder sysfs, folder;
    std::unique_ptr<tabletsim::SimulatedTablet> tablet;

    Setup() {
        uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH);
        adb.Program().Install("aapt", "/usr/bin/aapt");
        adb.Program().Install("7z", "/usr/bin/7z");
        platform::WritePrivateProfileString("download", "path", folder.Path(), common::App().IniPath);
        platform::OverrideUsbSysfsRoot(sysfs.Path());
        tabletsim::SimulatedTabletOptions options;
        options.adb_server_port = adb.ServerPort();
        options.sysfs_root = sysfs.Path();
        tablet = std::make_unique<tabletsim::SimulatedTablet>(options);
        tablet->Start();
        adb.WaitForDevices({tablet->Serial() + "\tdevice"});
    }
    // The packages as finished downloads would leave them: under their download names.
    std::vector<std::string> PlaceDownloads() const {
        std::vector<std::string> paths;
        for (const char* package : kPackages) {
            paths.push_back(folder / (std::string("dl-") + package));
            fs::copy_file(std::string(TEST_APK_DIR) + "/" + package, paths.back(), fs::copy_options::overwrite_existing);
        }
        return paths;
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_PageInstallsDownloads(benchmark::State& state) {
    auto& setup = TheSetup();
    CountingMain main;
    store::CDownloadManWnd page(&main, setup.folder / "dlinfo.db");
    page.Initialise();
    QTimer wake;  // a wait for events never outlasts a lost one
    wake.start(50);
    store::RowTicket ticket = 1000;
    for (auto _ : state) {
        state.PauseTiming();
        const auto paths = setup.PlaceDownloads();
        main.installed = 0;
        state.ResumeTiming();
        for (const auto& path : paths) page.QueuePreparation(++ticket, path, "https://127.0.0.1:1/" + fs::path(path).filename().string(), {});
        while (main.installed < static_cast<int>(paths.size())) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
}
BENCHMARK(BM_PageInstallsDownloads)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareAaptRenameInstall(benchmark::State& state) {
    auto& setup = TheSetup();
    for (auto _ : state) {
        state.PauseTiming();
        const auto paths = setup.PlaceDownloads();
        state.ResumeTiming();
        for (const auto& path : paths) {
            if (!benchsupport::QuietRun({"/usr/bin/aapt", "dump", "badging", path})) state.SkipWithError("aapt failed");
            const std::string renamed = setup.folder / ("bare-" + fs::path(path).filename().string());
            fs::rename(path, renamed);
            if (!devicelink::IsInstalledOutput(setup.adb.Run({"install", "-r", renamed}).out)) state.SkipWithError("install failed");
        }
    }
}
BENCHMARK(BM_BareAaptRenameInstall)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

const bool registered = benchsupport::RegisterComparison("Six finished downloads inspected, renamed and installed (page vs bare tools)",
                                                         "BM_PageInstallsDownloads", "BM_BareAaptRenameInstall",
                                                         benchsupport::Measure::MicrosecondsPerIteration);

}  // namespace
