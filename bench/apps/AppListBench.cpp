// The app page's user list of 300 apps with icons, from RequestListReload on a new page until
// the last row shows its icon, against the bare transfer of the same reply through the same adb forward,
// with the real adb and a simulated tablet, in the same run.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <memory>

#include "apps/AppsPage.h"
#include "bench/support/Comparison.h"
#include "bench/support/OffscreenApplication.h"
#include "devicelink/ADBSocketMan.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/TabletRig.h"
#include "tools/tabletsim/GeneratedApps.h"

namespace {

constexpr int kApps = 300;

struct Setup {
    benchsupport::OffscreenApplication app;
    std::unique_ptr<testsupport::TabletRig> rig;
    std::unique_ptr<tabletsim::SimulatedTablet> tablet;

    Setup() {
        rig = std::make_unique<testsupport::TabletRig>();
        tablet = rig->Tablet("1-1", true);
        tabletsim::AddGeneratedApps(tablet->State(), kApps);
        tablet->Start();
        rig->adb.WaitForDevices({tablet->Serial() + "\tdevice"});
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_UserListOf300Apps(benchmark::State& state) {
    TheSetup();
    for (auto _ : state) {
        // A new page each time, as after a connection: a reload of a filled page keeps its rows.
        gui::Window main;
        apps::CAppsManageWnd page(&main);
        page.resize(1018, 582);
        page.Initialise();
        const auto loaded = [&] {
            const auto* list = page.UserList();
            return list->GetCount() == kApps && !list->GetItem(kApps - 1)->image.isNull();
        };
        QElapsedTimer clock;
        clock.start();
        page.RequestListReload(apps::CAppsManageWnd::kUser);
        const bool done = testsupport::ProcessUntil(loaded, 60000);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (!done) state.SkipWithError("the list never filled");
    }
}
BENCHMARK(BM_UserListOf300Apps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_BareReplyTransfer(benchmark::State& state) {
    TheSetup();
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        const int code = devicelink::CompanionChannel->RunRequestCycle("LGetAPKInfo", 1, [](const std::string&) { return 0; });
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (code != 0) state.SkipWithError("no reply");
    }
}
BENCHMARK(BM_BareReplyTransfer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

const bool registered = benchsupport::RegisterComparison("User list of 300 apps with icons (page vs bare reply transfer)",
                                                         "BM_UserListOf300Apps", "BM_BareReplyTransfer",
                                                         benchsupport::Measure::MicrosecondsPerIteration);

}  // namespace
