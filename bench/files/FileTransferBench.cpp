// The tablet's files through our sync session against the adb program doing the same, on one
// simulated current tablet through the real adb server, in the same run: a pull and a push of a
// folder of 1,000 files (200 MiB in all) and of one 1 GiB file, and the listing of a folder of
// 10,000 files against `adb shell ls -la` of it: the sync listing alone, and the file window
// until the folder's rows are all in its list and painted. Both write each file and close it;
// neither syncs it to the disk.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/Comparison.h"
#include "bench/support/OffscreenApplication.h"
#include "devicelink/AdbHost.h"
#include "files/FileTransferJob.h"
#include "files/TabletFilesWnd.h"
#include "tests/support/RealAdb.h"
#include "tests/support/TempFolder.h"
#include "tools/tabletsim/SimulatedTablet.h"
#include "uitoolkit/SkinImages.h"

#include <QCoreApplication>

namespace {

namespace fs = std::filesystem;

// Dividing kManyBytes by kManyFiles rounds down, so 209,715,200 / 1,000 gives 209,715 bytes a
// file. Both the tablet's files and the PC's copies use this quotient, which keeps pulls and
// pushes the same size.
constexpr int kManyFiles = 1000;
constexpr std::uint64_t kManyBytes = 200ull << 20;
constexpr std::uint64_t kOneBytes = 1ull << 30;
constexpr int kListed = 10000;

// The member order matters: host takes its port from adb, so adb must be built first, and on
// destruction the tablet goes before the host and the server it was attached to.
struct Setup {
    testsupport::RealAdb adb;
    devicelink::AdbHostClient host{adb.ServerPort()};
    std::unique_ptr<tabletsim::SimulatedTablet> tablet;
    std::string features;
    testsupport::TempFolder pc;

    Setup() {
        tabletsim::SimulatedTabletOptions options;
        options.adb_server_port = adb.ServerPort();
        options.profile = tabletsim::TabletProfile::kModern;
        tablet = std::make_unique<tabletsim::SimulatedTablet>(options);
        // Leaving early keeps features empty, which is how Ready() learns of the failure; each
        // benchmark then skips instead of running against a missing tablet.
        if (!tablet->Start() || !adb.WaitForDevices({tablet->Serial() + "\tdevice"})) return;
        features = host.Query("host-serial:" + tablet->Serial() + ":features").text;
        auto& state = tablet->State();
        for (int i = 0; i < kManyFiles; ++i) {
            tabletsim::StoredFile file("photo " + std::to_string(i) + "\n");
            // A stored file is a short head plus a count of zeros. For file 7 the head "photo 7\n"
            // is 8 bytes, so 209,707 zeros bring it to 209,715; the number in the head makes each
            // file's content differ.
            file.zeros = kManyBytes / kManyFiles - file.head.size();
            state.PutStoredFile("/sdcard/bench/many/IMG_" + std::to_string(i) + ".jpg", std::move(file));
        }
        tabletsim::StoredFile one("video\n");
        one.zeros = kOneBytes - one.head.size();
        state.PutStoredFile("/sdcard/bench/one.bin", std::move(one));
        // One byte each, so that a listing has many entries and little data behind them.
        for (int i = 0; i < kListed; ++i) state.PutFile("/sdcard/bench/ten/file-" + std::to_string(i) + ".txt", "x");
        // The PC's copies to push, made once.
        fs::create_directories(pc / "up/many");
        const std::string piece(kManyBytes / kManyFiles, 'p');
        for (int i = 0; i < kManyFiles; ++i) testsupport::WriteFile(pc / ("up/many/IMG_" + std::to_string(i) + ".jpg"), piece);
        const std::string mib(1 << 20, 'v');
        std::FILE* big = std::fopen((pc / "up/one.bin").c_str(), "wb");
        // Written in 1,024 pieces of 1 MiB, so the 1 GiB never has to be held in memory at once.
        for (std::uint64_t written = 0; written < kOneBytes; written += mib.size()) std::fwrite(mib.data(), 1, mib.size(), big);
        std::fclose(big);
    }
    bool Ready() const { return !features.empty(); }
    std::string Into() const { return pc / "into"; }
};

// Built on the first call and then shared, so the costly preparation happens once. Callers fetch
// it before their timing loop, which keeps it out of the measured time.
Setup& TheSetup() {
    static Setup setup;
    return setup;
}

// name is an entry of /sdcard/bench, either a folder or a single file, and ours chooses between
// the sync session and the adb program. bytes plays no part in the transfer; it only feeds the
// reported rate.
void Pull(benchmark::State& state, bool ours, const std::string& name, std::uint64_t bytes) {
    auto& setup = TheSetup();
    if (!setup.Ready()) return state.SkipWithError("no tablet");
    for (auto _ : state) {
        // Emptying the target off the clock makes each iteration create its files anew. It also
        // matters to adb pull, which puts a folder inside a target directory that already exists
        // instead of writing to that path.
        state.PauseTiming();
        fs::remove_all(setup.Into());
        fs::create_directories(setup.Into());
        state.ResumeTiming();
        bool done = false;
        if (ours) {
            // The session is opened inside the timed part, because the adb program too has to
            // connect anew on each run.
            devicelink::SyncSession session(setup.host.OpenSync(setup.tablet->Serial()), setup.features);
            const auto entry = session.Stat("/sdcard/bench/" + name);
            if (entry) {
                devicelink::RemoteEntry chosen = *entry;
                // PullToPc takes the parent folder and the chosen entries separately, so the entry
                // must carry its name relative to /sdcard/bench, for example "many".
                chosen.name = name;
                done = files::PullToPc(session, "/sdcard/bench", {chosen}, setup.Into(), {}).complete;
            }
        } else {
            done = setup.adb.Run({"-s", setup.tablet->Serial(), "pull", "/sdcard/bench/" + name, setup.Into() + "/" + name}, 600000).exit_code == 0;
        }
        if (!done) state.SkipWithError("the pull failed");
    }
    // The library expects the total over all iterations, not the size of one: three folder pulls
    // count as 3 x 209,715,200 = 629,145,600 bytes.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

void Push(benchmark::State& state, bool ours, const std::string& name, std::uint64_t bytes) {
    auto& setup = TheSetup();
    if (!setup.Ready()) return state.SkipWithError("no tablet");
    for (auto _ : state) {
        state.PauseTiming();
        // The earlier copy is removed straight from the simulated tablet's state, without adb
        // traffic, so each push starts with its target absent.
        setup.tablet->State().RemoveTree("/sdcard/pushed/" + name);
        state.ResumeTiming();
        bool done = false;
        if (ours) {
            devicelink::SyncSession session(setup.host.OpenSync(setup.tablet->Serial()), setup.features);
            // The two ways name the target differently: PushToTablet gets the parent folder, while
            // adb gets the full path including the name.
            done = files::PushToTablet(session, {setup.pc / ("up/" + name)}, "/sdcard/pushed", {}, {}).complete;
        } else {
            done = setup.adb.Run({"-s", setup.tablet->Serial(), "push", setup.pc / ("up/" + name), "/sdcard/pushed/" + name}, 600000).exit_code == 0;
        }
        if (!done) state.SkipWithError("the push failed");
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

enum class Lister { Ours, Window, ShellLs, AdbLs };

// Each lister brings its result down to one number, listed, so a single check after the branches
// serves all four.
void List(benchmark::State& state, Lister lister) {
    auto& setup = TheSetup();
    if (!setup.Ready()) return state.SkipWithError("no tablet");
    // Static, since Qt allows one application object at a time and several benchmarks come through
    // here.
    static benchsupport::OffscreenApplication app;
    static const bool skin = uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH);
    std::unique_ptr<files::CTabletFilesWnd> window;
    // Runs the event loop until the window reports that its listing is over. It reads window by
    // reference, so it may be called only once the window exists.
    const auto settled = [&] {
        while (window->Listing()) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
    };
    if (lister == Lister::Window) {
        if (!skin) return state.SkipWithError("no skin");
        window = std::make_unique<files::CTabletFilesWnd>(nullptr, files::TabletAccess{setup.host, setup.tablet->Serial(), setup.features},
                                                          files::TabletStorage::Shared);
        window->Initialise();
        window->show();
        // Waits out the window's first listing, so that none of it falls into the first timed
        // iteration.
        settled();
    }
    for (auto _ : state) {
        std::size_t listed = 0;
        if (lister == Lister::Window) {
            window->GoTo("/sdcard/bench/ten");
            settled();
            // repaint() paints at once, where update() would only queue it, so the painting counts
            // in the measured time.
            window->List().repaint();
            listed = static_cast<std::size_t>(window->List().GetCount());
            state.PauseTiming();
            // Going to the parent makes the next iteration enter the folder again; waiting for
            // that listing before the clock resumes keeps it out of the next measurement.
            window->GoTo("/sdcard/bench");  // away again, off the clock
            settled();
            state.ResumeTiming();
        } else if (lister == Lister::Ours) {
            devicelink::SyncSession session(setup.host.OpenSync(setup.tablet->Serial()), setup.features);
            session.List("/sdcard/bench/ten", [&](std::vector<devicelink::RemoteEntry>&& batch) {
                listed += batch.size();
                return true;
            });
        } else if (lister == Lister::ShellLs) {
            const auto reply = setup.host.Shell(setup.tablet->Serial(), "ls -la /sdcard/bench/ten", setup.features);
            // Rows are counted by their newlines. Extra lines, such as the total and dot entries
            // ls -la usually prints, can lift the count above 10,000.
            for (const char c : reply.output) listed += c == '\n';
        } else {
            // adb's own sync listing: what the tablet's side of a listing costs.
            for (const char c : setup.adb.Run({"-s", setup.tablet->Serial(), "ls", "/sdcard/bench/ten"}).out) listed += c == '\n';
        }
        // Only a shortfall is an error: 9,999 fails, while 10,000 or more passes, which leaves
        // room for the extra lines of ls.
        if (listed < kListed) state.SkipWithError("the listing is short");
    }
}

// The comparisons below find these functions by name as text, so renaming one means changing its
// string there too.
void BM_PullFolderOurs(benchmark::State& state) { Pull(state, true, "many", kManyBytes); }
void BM_PullFolderAdb(benchmark::State& state) { Pull(state, false, "many", kManyBytes); }
void BM_PullFileOurs(benchmark::State& state) { Pull(state, true, "one.bin", kOneBytes); }
void BM_PullFileAdb(benchmark::State& state) { Pull(state, false, "one.bin", kOneBytes); }
void BM_PushFolderOurs(benchmark::State& state) { Push(state, true, "many", kManyBytes); }
void BM_PushFolderAdb(benchmark::State& state) { Push(state, false, "many", kManyBytes); }
void BM_PushFileOurs(benchmark::State& state) { Push(state, true, "one.bin", kOneBytes); }
void BM_PushFileAdb(benchmark::State& state) { Push(state, false, "one.bin", kOneBytes); }
void BM_ListOurs(benchmark::State& state) { List(state, Lister::Ours); }
void BM_ListWindow(benchmark::State& state) { List(state, Lister::Window); }
void BM_ListShellLs(benchmark::State& state) { List(state, Lister::ShellLs); }
void BM_ListAdbLs(benchmark::State& state) { List(state, Lister::AdbLs); }

// Real time is used because much of the work happens in other processes, such as the adb server,
// which this thread's CPU time would miss. The fixed iteration counts bound how much data is
// moved.
BENCHMARK(BM_PullFolderOurs)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PullFolderAdb)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PullFileOurs)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PullFileAdb)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PushFolderOurs)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PushFolderAdb)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PushFileOurs)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_PushFileAdb)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
BENCHMARK(BM_ListOurs)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ListWindow)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ListShellLs)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_ListAdbLs)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(5);

using benchsupport::Measure;
// Registration happens during static initialisation, and the && chain stops at the first call that
// returns false. Transfers compare throughput, which relies on SetBytesProcessed; the listings set
// no byte count and so compare time per iteration.
const bool registered =
    benchsupport::RegisterComparison("Tablet files: pull of 1,000 files, 200 MiB (ours vs adb pull)", "BM_PullFolderOurs", "BM_PullFolderAdb",
                                     Measure::MegabytesPerSecond) &&
    benchsupport::RegisterComparison("Tablet files: pull of one 1 GiB file (ours vs adb pull)", "BM_PullFileOurs", "BM_PullFileAdb",
                                     Measure::MegabytesPerSecond) &&
    benchsupport::RegisterComparison("Tablet files: push of 1,000 files, 200 MiB (ours vs adb push)", "BM_PushFolderOurs", "BM_PushFolderAdb",
                                     Measure::MegabytesPerSecond) &&
    benchsupport::RegisterComparison("Tablet files: push of one 1 GiB file (ours vs adb push)", "BM_PushFileOurs", "BM_PushFileAdb",
                                     Measure::MegabytesPerSecond) &&
    benchsupport::RegisterComparison("Tablet files: listing of 10,000 files (sync listing vs adb shell ls -la)", "BM_ListOurs", "BM_ListShellLs",
                                     Measure::MicrosecondsPerIteration) &&
    benchsupport::RegisterComparison("Tablet files: listing of 10,000 files until the window shows its rows (vs adb shell ls -la)",
                                     "BM_ListWindow", "BM_ListShellLs", Measure::MicrosecondsPerIteration) &&
    benchsupport::RegisterComparison("Tablet files: listing of 10,000 files (sync listing vs adb ls, the same request by adb)", "BM_ListOurs",
                                     "BM_ListAdbLs", Measure::MicrosecondsPerIteration);

}  // namespace
