// Tablets without the companion, as users have them: a current Android tablet with 300 user
// apps whose APKs average 40 MB over a link of USB 2.0 speed (30 MB/s), and an Android 4.4 one
// with 100 apps of 10 MB over a link of that era's speed (5 MB/s). The app page's user list,
// from the reload until the rows show names, versions and sizes, until every row shows its
// label and icon on a first connection (nothing cached) and on the next (all cached); each
// against the bare adb requests and transfers it needs. Then a backup of ten of the current
// tablet's apps (five with split APKs, the link at full speed) against `adb pull` of the same
// files.
#include <benchmark/benchmark.h>

#include <QElapsedTimer>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "apps/AppsPage.h"
#include "apps/ToolsWorker.h"
#include "bench/support/Comparison.h"
#include "bench/support/EventWait.h"
#include "bench/support/OffscreenApplication.h"
#include "common/AppValues.h"
#include "devicelink/AdbHost.h"
#include "devicelink/PackageReplies.h"
#include "devicelink/TabletRoute.h"
#include "tests/support/PrivateRuntime.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/RealAdb.h"
#include "tools/tabletsim/SimulatedTablet.h"
#include "uitoolkit/SkinImages.h"

namespace {

constexpr std::uint64_t kMiB = 1 << 20;

// The two tablets measured.
struct TabletKind {
    tabletsim::TabletProfile profile;
    int apps;
    int link_bytes_per_second;
    std::uint64_t smallest_apk, apk_spread;  // sizes from the smallest to smallest + spread
    bool splits;
};
constexpr TabletKind kModern{tabletsim::TabletProfile::kModern, 300, 30'000'000, 20 * kMiB, 40 * kMiB, true};
constexpr TabletKind kLegacy{tabletsim::TabletProfile::kLegacy, 100, 5'000'000, 8 * kMiB, 4 * kMiB, false};
constexpr int kBackedUp = 10;
// Real APKs of the demo tablets, each reused under many package names.
const char* const kApks[] = {"demo.apk", "reader.apk", "notes.apk", "music.apk", "video.apk", "chess.apk", "maps.apk",
                             "paint.apk", "words.apk", "modern/weather.apk", "modern/calendar.apk", "modern/clock.apk",
                             "modern/mail.apk", "modern/contacts.apk", "modern/calculator.apk", "modern/recorder.apk",
                             "modern/compass.apk", "modern/podcast.apk", "modern/radio.apk", "modern/news.apk",
                             "modern/stocks.apk", "modern/cooking.apk", "modern/sudoku.apk", "modern/tetris.apk",
                             "modern/scanner.apk"};

struct Setup {
    benchsupport::OffscreenApplication app;
    testsupport::PrivateRuntime runtime;
    testsupport::RealAdb adb;
    std::unique_ptr<tabletsim::SimulatedTablet> tablet;
    std::vector<devicelink::AppEntry> apps;  // as the package manager lists them
    // The bare transfers: each app's real entries and its central directory, one range each.
    struct Ranges {
        std::string path;
        std::uint64_t entries_bytes, directory_at, directory_bytes;
    };
    std::vector<Ranges> ranges;
    std::vector<std::string> size_commands;  // stat, or ls -l where the tablet has no stat
    testsupport::TempFolder backups;
    const TabletKind kind;

    explicit Setup(const TabletKind& tablet_kind) : kind(tablet_kind) {
        uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH);
        adb.Program().Install("aapt", "/usr/bin/aapt");
        adb.Program().Install("7z", "/usr/bin/7z");
        tabletsim::SimulatedTabletOptions options;
        options.adb_server_port = adb.ServerPort();
        options.profile = kind.profile;
        tablet = std::make_unique<tabletsim::SimulatedTablet>(options);
        std::vector<tabletsim::StoredFile> layouts;
        for (int i = 1; i <= kind.apps; ++i) {
            tabletsim::AppPackage package;
            package.apk_bytes = testsupport::ReadFile(std::string(TEST_APK_DIR) + "/" + kApks[i % std::size(kApks)]);
            const auto identity = tabletsim::ReadApkIdentity(package.apk_bytes);
            package.package = "com.bench.app" + std::to_string(1000 + i);
            package.version_name = identity->version_name;
            package.version_code = static_cast<std::uint32_t>(i);
            package.apk_file_size = kind.smallest_apk + static_cast<std::uint64_t>((i * 7919) % 41) * kind.apk_spread / 40 + static_cast<std::uint64_t>(i) * 4099;
            if (kind.splits && i % 60 == 0) package.splits = {{"config.xhdpi", std::string(300000, 'x')}, {"config.arm64_v8a", std::string(2 * kMiB, 'y')}};
            layouts.push_back(tabletsim::PaddedApk(package.apk_bytes, package.apk_file_size));
            tablet->State().AddPackage(std::move(package));
        }
        tablet->Start();
        adb.WaitForDevices({tablet->Serial() + "\tdevice"});
        devicelink::SetTabletRoute(std::make_shared<devicelink::AdbOnlyRoute>(tablet->Serial()));  // as the home page chooses it
        devicelink::CurrentTabletRoute()->ListApps(false, [&](devicelink::AppEntry&& entry) {
            apps.push_back(std::move(entry));
            return true;
        });
        for (const auto& entry : apps) {
            const std::size_t index = std::stoul(entry.packageName.substr(13)) - 1001;
            const tabletsim::StoredFile& layout = layouts[index];
            ranges.push_back({entry.apkPaths.front(), layout.head.size(), layout.head.size() + layout.zeros, layout.tail.size()});
        }
        std::vector<std::string> files;
        for (const auto& entry : apps) files.insert(files.end(), entry.apkPaths.begin(), entry.apkPaths.end());
        for (std::size_t at = 0; at < files.size(); at += 24) {
            std::string command = tabletsim::TraitsOf(kind.profile).toybox ? "stat -c '%s %Y %n'" : "ls -l";
            for (std::size_t i = at; i < std::min(files.size(), at + 24); ++i) command += " " + devicelink::TabletShellQuoted(files[i]);
            size_commands.push_back(command);
        }
        SetLinkSpeed(kind.link_bytes_per_second);
    }
    void SetLinkSpeed(int bytes_per_second) {
        tabletsim::TabletFaults faults = tablet->State().Faults();
        faults.link_bytes_per_second = bytes_per_second;
        tablet->State().SetFaults(faults);
    }
};

// One tablet at a time: the one measured before goes first.
Setup& TheSetup(const TabletKind& kind) {
    static std::unique_ptr<Setup> setup;
    if (!setup || setup->kind.profile != kind.profile) {
        setup.reset();
        setup = std::make_unique<Setup>(kind);
    }
    // Made after the first setup, so ended at exit before what that setup's libraries made.
    static const struct Ender {
        ~Ender() { setup.reset(); }
    } ender;
    return *setup;
}

enum class Until { kRows, kLooks };

// A new page (as after a connection) asked for its user list, timed until the rows or every
// label and icon are there.
void PageList(benchmark::State& state, const TabletKind& kind, Until until, bool cached) {
    TheSetup(kind);
    devicelink::SetTabletRoute(std::make_shared<devicelink::AdbOnlyRoute>(TheSetup(kind).tablet->Serial()));
    const int rows = kind.apps;
    const std::string cache = common::App().DataDir + "applooks";
    if (cached) {  // filled once, untimed
        gui::Window main;
        apps::CAppsManageWnd page(&main);
        page.Initialise();
        page.RequestListReload(apps::CAppsManageWnd::kUser);
        testsupport::ProcessUntil([&] { return std::filesystem::exists(cache) && page.UserList()->GetCount() == rows && !page.UserList()->GetItem(rows - 1)->image.isNull(); }, 120000);
    }
    for (auto _ : state) {
        if (!cached) std::filesystem::remove_all(cache);
        gui::Window main;
        apps::CAppsManageWnd page(&main);
        page.resize(1018, 582);
        page.Initialise();
        const auto* list = page.UserList();
        int complete = 0;  // rows known to show their looks: a row that does keeps them
        const auto done = [&] {
            if (list->GetCount() != rows) return false;
            if (until == Until::kRows) return true;
            for (; complete < rows; ++complete) {
                const auto* item = list->GetItem(complete);
                if (item->image.isNull() || item->texts[0] == item->dataText) return false;
            }
            return true;
        };
        QElapsedTimer clock;
        clock.start();
        page.RequestListReload(apps::CAppsManageWnd::kUser);
        const bool filled = benchsupport::ProcessEventsUntil(done, 180000);
        state.SetIterationTime(static_cast<double>(clock.nsecsElapsed()) / 1e9);
        if (!filled) state.SkipWithError("the list never filled");
    }
}
void BM_ModernRowsOf300Apps(benchmark::State& state) { PageList(state, kModern, Until::kRows, true); }
BENCHMARK(BM_ModernRowsOf300Apps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_ModernLooksFirstConnection(benchmark::State& state) { PageList(state, kModern, Until::kLooks, false); }
BENCHMARK(BM_ModernLooksFirstConnection)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
void BM_ModernLooksFromCache(benchmark::State& state) { PageList(state, kModern, Until::kLooks, true); }
BENCHMARK(BM_ModernLooksFromCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The package list, the versions and the sizes: the requests the page makes, nothing read.
bool BareListCalls(const Setup& setup, const devicelink::AdbHostClient& host, const std::string& features) {
    bool answered = host.Shell(setup.tablet->Serial(), "pm list packages -f -3", features).reply.okay &&
                    host.Shell(setup.tablet->Serial(), "dumpsys package packages", features).reply.okay;
    for (const auto& command : setup.size_commands) answered = answered && host.Shell(setup.tablet->Serial(), command, features).reply.okay;
    return answered;
}

void BareListCallsOf(benchmark::State& state, const TabletKind& kind) {
    Setup& setup = TheSetup(kind);
    const devicelink::AdbHostClient host;
    const std::string features = host.Query("host-serial:" + setup.tablet->Serial() + ":features").text;
    for (auto _ : state)
        if (!BareListCalls(setup, host, features)) state.SkipWithError("no answer");
}
void BM_BareModernListCalls(benchmark::State& state) { BareListCallsOf(state, kModern); }
BENCHMARK(BM_BareModernListCalls)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A range as the bare requests read it: toybox dd's exact bytes through exec:, or before Android
// 5 the blocks around it into a scratch file, pulled over sync and removed.
bool BareRange(const Setup& setup, const devicelink::AdbHostClient& host, const std::string& features, const std::string& path,
               std::uint64_t offset, std::uint64_t length) {
    const std::string quoted = devicelink::TabletShellQuoted(path);
    if (tabletsim::TraitsOf(setup.kind.profile).shell_v2_and_exec) {
        const auto bytes = host.Exec(setup.tablet->Serial(), "dd if=" + quoted + " bs=65536 skip=" + std::to_string(offset) + " count=" +
                                                                 std::to_string(length) + " iflag=skip_bytes,count_bytes 2>/dev/null");
        return bytes && bytes->size() == length;
    }
    const std::uint64_t first = offset / 512, last = (offset + length + 511) / 512;
    const std::string scratch = "/data/local/tmp/bench-range";
    host.Shell(setup.tablet->Serial(), "dd if=" + quoted + " of=" + scratch + " bs=512 skip=" + std::to_string(first) + " count=" + std::to_string(last - first),
               features);
    const auto blocks = host.PullFile(setup.tablet->Serial(), scratch, (last - first) * 512);
    host.Shell(setup.tablet->Serial(), "rm " + scratch, features);
    return blocks && blocks->size() >= offset - first * 512 + length;
}

// The list calls, then each app's real entries and its central directory in one range each.
void BareLooksTransfersOf(benchmark::State& state, const TabletKind& kind) {
    Setup& setup = TheSetup(kind);
    const devicelink::AdbHostClient host;
    const std::string features = host.Query("host-serial:" + setup.tablet->Serial() + ":features").text;
    const auto range = [&](const std::string& path, std::uint64_t offset, std::uint64_t length) {
        return BareRange(setup, host, features, path, offset, length);
    };
    for (auto _ : state) {
        bool answered = BareListCalls(setup, host, features);
        for (const auto& app : setup.ranges)
            answered = answered && range(app.path, 0, app.entries_bytes) && range(app.path, app.directory_at, app.directory_bytes);
        if (!answered) state.SkipWithError("no answer");
    }
}
void BM_BareModernLooksTransfers(benchmark::State& state) { BareLooksTransfersOf(state, kModern); }
BENCHMARK(BM_BareModernLooksTransfers)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);

// Ten apps: the first five (one APK each) and the five with split APKs.
std::vector<devicelink::AppEntry> BackedUpApps(const Setup& setup) {
    std::vector<devicelink::AppEntry> chosen, split;
    for (const auto& entry : setup.apps) {
        if (entry.apkPaths.size() > 1) split.push_back(entry);
        else if (chosen.size() < kBackedUp / 2) chosen.push_back(entry);
    }
    chosen.insert(chosen.end(), split.begin(), split.begin() + std::min<std::ptrdiff_t>(kBackedUp / 2, std::ssize(split)));
    return chosen;
}

void BM_ModernWorkerBackup(benchmark::State& state) {
    Setup& setup = TheSetup(kModern);
    setup.SetLinkSpeed(0);
    const auto items = apps::CToolsWorker::BackupItemsFromApps(BackedUpApps(setup));
    devicelink::CAdbClient client;
    platform::Event cancel{true};
    for (auto _ : state) {
        if (apps::CToolsWorker::RunBackup(client, items, setup.backups.Path() + "/", cancel, {}) != apps::CToolsWorker::Outcome::Done)
            state.SkipWithError("the backup failed");
    }
    setup.SetLinkSpeed(kModern.link_bytes_per_second);
}
BENCHMARK(BM_ModernWorkerBackup)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareModernAdbPull(benchmark::State& state) {
    Setup& setup = TheSetup(kModern);
    setup.SetLinkSpeed(0);
    const auto apps = BackedUpApps(setup);
    for (auto _ : state) {
        for (const auto& app : apps) {
            const std::string folder = setup.backups / ("bare-" + app.packageName);
            std::filesystem::create_directories(folder);
            for (const auto& path : app.apkPaths)
                if (setup.adb.Run({"pull", path, folder + "/" + path.substr(path.rfind('/') + 1)}).exit_code != 0)
                    state.SkipWithError("pull failed");
        }
    }
    setup.SetLinkSpeed(kModern.link_bytes_per_second);
}
BENCHMARK(BM_BareModernAdbPull)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// The Android 4.4 tablet, after the current one is done with.
void BM_LegacyRowsOf100Apps(benchmark::State& state) { PageList(state, kLegacy, Until::kRows, true); }
BENCHMARK(BM_LegacyRowsOf100Apps)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_BareLegacyListCalls(benchmark::State& state) { BareListCallsOf(state, kLegacy); }
BENCHMARK(BM_BareLegacyListCalls)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_LegacyLooksFirstConnection(benchmark::State& state) { PageList(state, kLegacy, Until::kLooks, false); }
BENCHMARK(BM_LegacyLooksFirstConnection)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
void BM_BareLegacyLooksTransfers(benchmark::State& state) { BareLooksTransfersOf(state, kLegacy); }
BENCHMARK(BM_BareLegacyLooksTransfers)->UseRealTime()->Unit(benchmark::kMillisecond)->Iterations(2);
void BM_LegacyLooksFromCache(benchmark::State& state) { PageList(state, kLegacy, Until::kLooks, true); }
BENCHMARK(BM_LegacyLooksFromCache)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

const bool registered =
    benchsupport::RegisterComparison("Modern tablet, 300 apps of 40 MB at 30 MB/s: names, versions, sizes (page vs bare list calls)",
                                     "BM_ModernRowsOf300Apps", "BM_BareModernListCalls", benchsupport::Measure::MicrosecondsPerIteration) &&
    benchsupport::RegisterComparison(
        "Modern tablet, 300 apps: every label and icon, first connection (page vs bare list calls and range transfers)",
        "BM_ModernLooksFirstConnection", "BM_BareModernLooksTransfers", benchsupport::Measure::MicrosecondsPerIteration) &&
    benchsupport::RegisterComparison("Modern tablet, 300 apps: every label and icon from the cache (page vs bare list calls)",
                                     "BM_ModernLooksFromCache", "BM_BareModernListCalls", benchsupport::Measure::MicrosecondsPerIteration) &&
    benchsupport::RegisterComparison("Modern tablet: backup of ten apps, five with splits (worker vs adb pull)", "BM_ModernWorkerBackup",
                                     "BM_BareModernAdbPull", benchsupport::Measure::MicrosecondsPerIteration) &&
    benchsupport::RegisterComparison("legacy Android 4.4 tablet, 100 apps of 10 MB at 5 MB/s: names, versions, sizes (page vs bare list calls)",
                                     "BM_LegacyRowsOf100Apps", "BM_BareLegacyListCalls", benchsupport::Measure::MicrosecondsPerIteration) &&
    benchsupport::RegisterComparison(
        "legacy Android 4.4 tablet, 100 apps: every label and icon, first connection (page vs bare list calls and range transfers)",
        "BM_LegacyLooksFirstConnection", "BM_BareLegacyLooksTransfers", benchsupport::Measure::MicrosecondsPerIteration) &&
    benchsupport::RegisterComparison("legacy Android 4.4 tablet, 100 apps: every label and icon from the cache (page vs bare list calls)",
                                     "BM_LegacyLooksFromCache", "BM_BareLegacyListCalls", benchsupport::Measure::MicrosecondsPerIteration);

}  // namespace
