// From an ADB interface arriving to the home page's device view, against the bare sequence of
// the same steps (waiting for the interface, the device check, the forward and the two
// companion requests), with the real adb and a simulated tablet, in the same run. The same for
// a modern tablet without the companion, against the bare adb-only sequence (the interface,
// the tablet listed as "device", getprop and df over the host protocol). And a tablet's first
// arrival, one the suite has never seen: on the classic tablet the companion is installed and
// started first; on the modern one it is installed, refuses to start and is taken off again
// before adb alone serves the tablet; each against the same steps done bare. The bare
// sequences look as soon as they can: at the interface, at adb's listing and at the answers
// every millisecond (the page hears of the interface at once and asks adb when it can).
#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "bench/support/Comparison.h"
#include "bench/support/OffscreenApplication.h"
#include "devicelink/ADBSocketMan.h"
#include "devicelink/AdbClient.h"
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

constexpr int kPollMs = 1;

// Both tablets, on two USB ports; one is plugged in at a time.
struct Setup {
    benchsupport::OffscreenApplication app;
    testsupport::PrivateRuntime runtime;
    testsupport::RealAdb adb;
    testsupport::TempFolder sysfs;
    std::unique_ptr<tabletsim::SimulatedTablet> classic, modern;
    // Points into classic or modern and owns nothing.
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
    // The first connection is made outside the timed loop, so every iteration starts from a tablet
    // that is already there.
    testsupport::ProcessUntil([&] { return home.HomeState() == shell::CHomeWnd::kConnected; }, 30000);
    for (auto _ : state) {
        setup.Unplug();
        // The page must have noticed the removal first: if it still showed kConnected, the wait
        // after Plug() would end at once and time nothing.
        testsupport::ProcessUntil([&] { return home.HomeState() == shell::CHomeWnd::kNotConnected; }, 30000);
        QElapsedTimer clock;
        clock.start();
        setup.tablet->Plug();
        const bool connected = testsupport::ProcessUntil([&] { return home.HomeState() == shell::CHomeWnd::kConnected; }, 30000);
        // Manual time is given in seconds, so 1,500,000,000 ns becomes 1.5. The unplugging and the
        // wait for it stay out of the figure.
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (!connected) state.SkipWithError("never connected");
    }
}
void BM_ArrivalToDeviceView(benchmark::State& state) { ArrivalToDeviceView(state, tabletsim::TabletProfile::kClassic); }
BENCHMARK(BM_ArrivalToDeviceView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_ModernArrivalToDeviceView(benchmark::State& state) { ArrivalToDeviceView(state, tabletsim::TabletProfile::kModern); }
BENCHMARK(BM_ModernArrivalToDeviceView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Tries `step` every millisecond for at most 10 s; true once it holds.
bool SoonAsItHolds(const std::function<bool()>& step) {
    for (int attempt = 0; attempt < 10000; ++attempt) {
        if (step()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
    return false;
}

// The bare arrival: the interface, the tablet listed as "device", then `query` until it answers.
bool BareArrival(const std::function<bool()>& query) {
    return SoonAsItHolds([] { return devicelink::CountAdbInterfaces() == 1; }) && SoonAsItHolds([] { return devicelink::SoleDeviceSerial().has_value(); }) &&
           SoonAsItHolds(query);
}

// The bare sequence: plug in, then the bare arrival.
void BareSequence(benchmark::State& state, tabletsim::TabletProfile profile, const std::function<bool()>& query) {
    Setup& setup = TheSetup();
    setup.Use(profile);
    for (auto _ : state) {
        setup.Unplug();
        QElapsedTimer clock;
        clock.start();
        setup.tablet->Plug();
        const bool connected = BareArrival(query);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (!connected) state.SkipWithError("never connected");
    }
}

void BM_BareConnectSequence(benchmark::State& state) {
    BareSequence(state, tabletsim::TabletProfile::kClassic, [] {
        devicelink::DeviceDetails details;
        devicelink::StorageFigures figures;
        // Storage is asked for only once the device information has come back with 0. If either
        // fails, the next try starts again with both.
        return devicelink::GetDeviceInfo(*devicelink::CompanionChannel, details) == 0 &&
               devicelink::GetStorageInfo(*devicelink::CompanionChannel, figures) == 0;
    });
}
BENCHMARK(BM_BareConnectSequence)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareAdbOnlySequence(benchmark::State& state) {
    BareSequence(state, tabletsim::TabletProfile::kModern, [] {
        // The interface can be there before adb lists the tablet. Until there is a serial the try
        // counts as failed and is repeated.
        const auto serial = devicelink::SoleDeviceSerial();
        if (!serial) return false;
        devicelink::AdbOnlyRoute route(*serial);
        devicelink::DeviceDetails details;
        devicelink::StorageFigures figures;
        return route.GetDeviceInfo(details) == 0 && route.GetStorageInfo(figures) == 0;
    });
}
BENCHMARK(BM_BareAdbOnlySequence)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// A tablet never seen before, on a USB port of its own: each iteration another serial, no
// companion on it.
std::unique_ptr<tabletsim::SimulatedTablet> NewTablet(tabletsim::TabletProfile profile) {
    static int made = 0;
    Setup& setup = TheSetup();
    tabletsim::SimulatedTabletOptions options;
    options.adb_server_port = setup.adb.ServerPort();
    options.sysfs_root = setup.sysfs.Path();
    options.usb_port = "1-3";
    options.profile = profile;
    auto tablet = std::make_unique<tabletsim::SimulatedTablet>(options);
    tablet->State().serial = "FIRST" + std::to_string(++made);
    return tablet;
}

// Each iteration a new tablet arrives alone and goes again; `arrived` is timed from its start.
void EachFirstArrival(benchmark::State& state, tabletsim::TabletProfile profile, const std::function<bool()>& arrived,
                      const std::function<void()>& gone) {
    Setup& setup = TheSetup();
    setup.Unplug();
    for (auto _ : state) {
        auto tablet = NewTablet(profile);
        QElapsedTimer clock;
        clock.start();
        tablet->Start();
        const bool connected = arrived();
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (!connected) state.SkipWithError("never connected");
        tablet.reset();
        setup.adb.WaitForDevices({});
        gone();
    }
    setup.tablet->Plug();
    setup.adb.WaitForDevices({setup.tablet->Serial() + "\tdevice"});
}

void FirstArrivalToDeviceView(benchmark::State& state, tabletsim::TabletProfile profile) {
    shell::VErurizAve window;
    window.Initialise();
    shell::CHomeWnd& home = *window.HomePage();
    EachFirstArrival(
        state, profile, [&] { return testsupport::ProcessUntil([&] { return home.HomeState() == shell::CHomeWnd::kConnected; }, 60000); },
        [&] { testsupport::ProcessUntil([&] { return home.HomeState() == shell::CHomeWnd::kNotConnected; }, 30000); });
}
void BM_FirstArrivalToDeviceView(benchmark::State& state) { FirstArrivalToDeviceView(state, tabletsim::TabletProfile::kClassic); }
BENCHMARK(BM_FirstArrivalToDeviceView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_ModernFirstArrivalToDeviceView(benchmark::State& state) { FirstArrivalToDeviceView(state, tabletsim::TabletProfile::kModern); }
BENCHMARK(BM_ModernFirstArrivalToDeviceView)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The bare first arrival: the companion installed and started once adb lists the tablet, then
// the questions: through a companion channel of its own on the classic tablet; on the modern
// one, whose companion refuses, the companion taken off and the questions asked by adb alone.
void BareFirstArrival(benchmark::State& state, tabletsim::TabletProfile profile) {
    const std::string companion = std::string(PROGRAM_DIR) + "/DuzorireZizevu.apk";
    devicelink::ADBSocketMan channel(TheSetup().adb.CompanionSocket());
    EachFirstArrival(
        state, profile,
        [&] {
            devicelink::CAdbClient adb;
            const bool installed = SoonAsItHolds([] { return devicelink::CountAdbInterfaces() == 1; }) &&
                                   SoonAsItHolds([] { return devicelink::SoleDeviceSerial().has_value(); }) &&
                                   adb.RunCommand("install " + companion, 60000).has_value() &&
                                   adb.RunCommand("shell am startservice com.diduvadu.socket/.ZUZAService", 8000).has_value();
            if (!installed) return false;
            if (profile == tabletsim::TabletProfile::kClassic)
                return SoonAsItHolds([&] {
                    devicelink::DeviceDetails details;
                    devicelink::StorageFigures figures;
                    return devicelink::GetDeviceInfo(channel, details) == 0 && devicelink::GetStorageInfo(channel, figures) == 0;
                });
            const auto serial = devicelink::SoleDeviceSerial();
            if (!serial || !adb.RunCommand("uninstall com.diduvadu.socket", 8000)) return false;
            devicelink::AdbOnlyRoute route(*serial);
            devicelink::DeviceDetails details;
            devicelink::StorageFigures figures;
            return route.GetDeviceInfo(details) == 0 && route.GetStorageInfo(figures) == 0;
        },
        [] {});
}
void BM_BareFirstConnectSequence(benchmark::State& state) { BareFirstArrival(state, tabletsim::TabletProfile::kClassic); }
BENCHMARK(BM_BareFirstConnectSequence)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_BareModernFirstSequence(benchmark::State& state) { BareFirstArrival(state, tabletsim::TabletProfile::kModern); }
BENCHMARK(BM_BareModernFirstSequence)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

const bool registered = benchsupport::RegisterComparison("Tablet arrival to device view (home page vs bare sequence)",
                                                         "BM_ArrivalToDeviceView", "BM_BareConnectSequence",
                                                         benchsupport::Measure::MicrosecondsPerIteration);
const bool registered_modern = benchsupport::RegisterComparison(
    "Modern tablet (no companion) arrival to device view (home page vs bare adb-only sequence)", "BM_ModernArrivalToDeviceView",
    "BM_BareAdbOnlySequence", benchsupport::Measure::MicrosecondsPerIteration);
const bool registered_first = benchsupport::RegisterComparison(
    "Tablet first arrival, companion installed and started, to device view (home page vs bare sequence)", "BM_FirstArrivalToDeviceView",
    "BM_BareFirstConnectSequence", benchsupport::Measure::MicrosecondsPerIteration);
const bool registered_modern_first = benchsupport::RegisterComparison(
    "Modern tablet first arrival, companion refused and taken off, to device view (home page vs bare sequence)",
    "BM_ModernFirstArrivalToDeviceView", "BM_BareModernFirstSequence", benchsupport::Measure::MicrosecondsPerIteration);

}  // namespace
