// From an ADB interface arriving to the home page's device view, against the bare sequence of
// the same steps (waiting for the interface, the device check, the forward and the two
// companion requests), with the real adb and a simulated tablet, in the same run. The same for
// a modern tablet without the companion, against the bare adb-only sequence (the interface,
// the tablet listed as "device", getprop and df over the host protocol).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "bench/support/Comparison.h"
#include "bench/support/OffscreenApplication.h"
#include "devicelink/ADBSocketMan.h"
#include "devicelink/AdbPresence.h"
#include "devicelink/DeviceQueries.h"
#include "devicelink/TabletRoute.h"
#include "platform/UsbAdbInterfaces.h"
#include "shell/VErurizAve.h"
#include "tests/support/PrivateRuntime.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/RealAdb.h"
#include "tools/tabletsim/SimulatedTablet.h"
#include "uitoolkit/SkinImages.h"

namespace {

constexpr int kDetectIntervalMs = 80;
constexpr int kRetryIntervalMs = 25;

// Both tablets, on two USB ports; one is plugged in at a time.
struct Setup {
    benchsupport::OffscreenApplication app;
    testsupport::PrivateRuntime runtime;
    testsupport::RealAdb adb;
    testsupport::TempFolder sysfs;
    std::unique_ptr<tabletsim::SimulatedTablet> classic, modern;
    tabletsim::SimulatedTablet* tablet = nullptr;  // the one in use

    Setup() {
        uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH);
        common::App().ProductCaption = common::kProductCaption;
        adb.Program().Install("DuzorireZizevu.apk", std::string(PROGRAM_DIR) + "/DuzorireZizevu.apk");
        platform::OverrideUsbSysfsRoot(sysfs.Path());
        devicelink::CompanionChannel = new devicelink::ADBSocketMan(adb.CompanionSocket());
        tabletsim::SimulatedTabletOptions options;
        options.adb_server_port = adb.ServerPort();
        options.sysfs_root = sysfs.Path();
        classic = std::make_unique<tabletsim::SimulatedTablet>(options);
        classic->State().InstallCompanion(true);
        options.usb_port = "1-2";
        options.profile = tabletsim::TabletProfile::kModern;
        modern = std::make_unique<tabletsim::SimulatedTablet>(options);
        modern->State().serial = "SIMMODERN";
        classic->Start();
        modern->Start();
        modern->Unplug();
        tablet = classic.get();
        adb.WaitForDevices({tablet->Serial() + "\tdevice"});
    }
    void Use(tabletsim::TabletProfile profile) {
        tabletsim::SimulatedTablet* wanted = profile == tabletsim::TabletProfile::kModern ? modern.get() : classic.get();
        if (wanted == tablet) return;
        Unplug();
        tablet = wanted;
        tablet->Plug();
        adb.WaitForDevices({tablet->Serial() + "\tdevice"});
    }
    void Unplug() {
        tablet->Unplug();
        adb.WaitForDevices({});
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void ArrivalToDeviceView(benchmark::State& state, tabletsim::TabletProfile profile) {
    Setup& setup = TheSetup();
    setup.Use(profile);
    shell::VErurizAve window;
    window.Initialise();
    shell::CHomeWnd& home = *window.HomePage();
    testsupport::ProcessUntil([&] { return home.HomeState() == shell::CHomeWnd::kConnected; }, 30000);
    for (auto _ : state) {
        setup.Unplug();
        testsupport::ProcessUntil([&] { return home.HomeState() == shell::CHomeWnd::kNotConnected; }, 30000);
        QElapsedTimer clock;
        clock.start();
        setup.tablet->Plug();
        const bool connected = testsupport::ProcessUntil([&] { return home.HomeState() == shell::CHomeWnd::kConnected; }, 30000);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (!connected) state.SkipWithError("never connected");
    }
}
void BM_ArrivalToDeviceView(benchmark::State& state) { ArrivalToDeviceView(state, tabletsim::TabletProfile::kClassic); }
BENCHMARK(BM_ArrivalToDeviceView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ModernArrivalToDeviceView(benchmark::State& state) { ArrivalToDeviceView(state, tabletsim::TabletProfile::kModern); }
BENCHMARK(BM_ModernArrivalToDeviceView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The bare sequence: plug in, wait for the interface, then ask with `query` until it answers,
// as often as the home page looks at adb's device list (every 25 ms).
void BareSequence(benchmark::State& state, tabletsim::TabletProfile profile, const std::function<bool()>& query) {
    Setup& setup = TheSetup();
    setup.Use(profile);
    for (auto _ : state) {
        setup.Unplug();
        QElapsedTimer clock;
        clock.start();
        setup.tablet->Plug();
        while (devicelink::CountAdbInterfaces() != 1) std::this_thread::sleep_for(std::chrono::milliseconds(kDetectIntervalMs));
        bool connected = false;
        for (int attempt = 0; attempt < 200 && !connected; ++attempt) {
            connected = query();
            if (!connected) std::this_thread::sleep_for(std::chrono::milliseconds(kRetryIntervalMs));
        }
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (!connected) state.SkipWithError("never connected");
    }
}

void BM_BareConnectSequence(benchmark::State& state) {
    BareSequence(state, tabletsim::TabletProfile::kClassic, [] {
        devicelink::DeviceDetails details;
        devicelink::StorageFigures figures;
        return devicelink::GetDeviceInfo(*devicelink::CompanionChannel, details) == 0 &&
               devicelink::GetStorageInfo(*devicelink::CompanionChannel, figures) == 0;
    });
}
BENCHMARK(BM_BareConnectSequence)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareAdbOnlySequence(benchmark::State& state) {
    BareSequence(state, tabletsim::TabletProfile::kModern, [] {
        const auto serial = devicelink::SoleDeviceSerial();
        if (!serial) return false;
        devicelink::AdbOnlyRoute route(*serial);
        devicelink::DeviceDetails details;
        devicelink::StorageFigures figures;
        return route.GetDeviceInfo(details) == 0 && route.GetStorageInfo(figures) == 0;
    });
}
BENCHMARK(BM_BareAdbOnlySequence)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

const bool registered = benchsupport::RegisterComparison("Tablet arrival to device view (home page vs bare sequence)",
                                                         "BM_ArrivalToDeviceView", "BM_BareConnectSequence",
                                                         benchsupport::Measure::MicrosecondsPerIteration);
const bool registered_modern = benchsupport::RegisterComparison(
    "Modern tablet (no companion) arrival to device view (home page vs bare adb-only sequence)", "BM_ModernArrivalToDeviceView",
    "BM_BareAdbOnlySequence", benchsupport::Measure::MicrosecondsPerIteration);

}  // namespace
