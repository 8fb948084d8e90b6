/*
 * Tests the work behind the app lists without a window: loading the installed apps, reading their
 * labels and icons, building the store's list and uninstalling. The fixture puts packages on a
 * simulated tablet, waits until adb lists it and then sets the adb-only route. The work reports to
 * a recording view from its own threads, so a test requests something, waits until the view has
 * counted or noted the result, and then compares. A derived fixture repeats the flow with older
 * Android profiles.
 */
#include "apps/AppInventoryWork.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "devicelink/TabletRoute.h"
#include "platform/UsbAdbInterfaces.h"
#include "tests/support/RealAdb.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace {

using apps::AppInventoryWork;
using apps::AppRow;

// What the work told its page, written down as it came.
class RecordingView final : public apps::AppInventoryView {
public:
    void RowsLoaded(int kind, std::vector<AppRow> rows) override {
        // The work calls in from its own threads while the test thread reads, so the plain fields
        // are written under the lock.
        std::lock_guard guard(lock);
        (kind == AppInventoryWork::kUser ? user : system) = std::move(rows);
        // Raised after the rows are stored and under the same lock, so a test that sees the new
        // count sees the rows too.
        ++loads;
    }
    void LooksRead(int, const std::string& package, const std::string& label, QImage icon) override {
        std::lock_guard guard(lock);
        labels.push_back(package + "=" + label);
        // The label is noted with or without an icon, so `labels` may hold a package that
        // `with_icons` lacks.
        if (!icon.isNull()) with_icons.push_back(package);
    }
    void UninstallStatus(const std::string& package, int text, bool failure) override {
        std::lock_guard guard(lock);
        // Gives, for example, "com.ruroz.notes 360"; a failure adds " failed" at the end.
        statuses.push_back(package + " " + std::to_string(text) + (failure ? " failed" : ""));
    }
    void Uninstalled(const std::string& package) override {
        std::lock_guard guard(lock);
        uninstalled.push_back(package);
    }
    void UninstallsDone() override { ++uninstalls_done; }
    void SimpleListReady() override { ++simple_lists; }

    // The field comes in by reference and is copied only once the lock is held, so the caller gets
    // one consistent state and can keep it while the work goes on.
    template <typename T>
    T Read(const T& what) {
        std::lock_guard guard(lock);
        return what;
    }

    std::mutex lock;
    std::vector<AppRow> user, system;
    std::vector<std::string> labels, with_icons, statuses, uninstalled;
    int loads = 0;
    // Atomic, so the tests may read these two directly, without Read.
    std::atomic<int> uninstalls_done{0}, simple_lists{0};
};

// A current tablet without the companion, served by adb alone, with two real user apps and a
// system app; its USB interface under a test sysfs root.
class AppInventoryWorkTest : public ::testing::Test {
protected:
    explicit AppInventoryWorkTest(tabletsim::TabletProfile profile = tabletsim::TabletProfile::kModern)
        : tablet(Options(adb.ServerPort(), sysfs.Path(), profile)) {}
    static tabletsim::SimulatedTabletOptions Options(int port, const std::string& sysfs_root, tabletsim::TabletProfile profile) {
        tabletsim::SimulatedTabletOptions options;
        options.adb_server_port = port;
        options.sysfs_root = sysfs_root;
        options.usb_port = "1-1";
        options.profile = profile;
        return options;
    }
    void SetUp() override {
        // Set before the tablet starts and undone in TearDown, so USB lookups see the test's
        // folder and not the machine's own devices.
        platform::OverrideUsbSysfsRoot(sysfs.Path());
        adb.Program().Install("aapt", "/usr/bin/aapt");  // the labels are read from the APKs' parts
        adb.Program().Install("7z", "/usr/bin/7z");
        for (const auto& [file, system] : {std::pair{"maps.apk", false}, std::pair{"notes.apk", false}, std::pair{"settings.apk", true}}) {
            tabletsim::AppPackage package;
            package.apk_bytes = testsupport::ReadFile(std::string(TEST_APK_DIR) + "/" + file);
            // Name and version are taken from the APK itself, so what the tablet reports agrees
            // with what is read from the file.
            const auto identity = tabletsim::ReadApkIdentity(package.apk_bytes);
            ASSERT_TRUE(identity);
            package.package = identity->package;
            package.version_name = identity->version_name;
            package.version_code = identity->version_code;
            package.system = system;
            tablet.State().AddPackage(package);
        }
        ASSERT_TRUE(tablet.Start());
        ASSERT_TRUE(adb.WaitForDevices({tablet.Serial() + "\tdevice"}));
        // Set only after adb lists the tablet by this serial, since the work's requests go out
        // over this route.
        devicelink::SetTabletRoute(std::make_shared<devicelink::AdbOnlyRoute>(tablet.Serial()));
    }
    void TearDown() override {
        // The route is shared by the whole process; cleared here, it does not lead the next test
        // to a tablet that is gone.
        devicelink::SetTabletRoute(nullptr);
        platform::OverrideUsbSysfsRoot("");
    }
    static std::vector<std::string> Packages(const std::vector<AppRow>& rows) {
        std::vector<std::string> names;
        for (const auto& row : rows) names.push_back(row.packageName);
        // Sorted, so comparisons do not depend on the order in which the apps are listed.
        std::sort(names.begin(), names.end());
        return names;
    }

    // This and the sysfs folder stand before the tablet, whose constructor takes the port of the
    // one and the path of the other.
    testsupport::RealAdb adb;
    testsupport::TempFolder sysfs;
    tabletsim::SimulatedTablet tablet;
    // Outlives the work, which each test makes as a local object and which holds on to this view
    // for its reports.
    RecordingView view;
};

// Both lists come in, the labels read from the APKs follow, and the store's list is built.
TEST_F(AppInventoryWorkTest, TheListsTheirLooksAndTheStoresListComeWithoutAWindow) {
    AppInventoryWork work(view, 50, 2000);
    work.RequestListReload(AppInventoryWork::kBoth);
    // The two lists arrive in separate RowsLoaded calls, so two loads mean that both are in.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view.Read(view.loads) >= 2; }, 20000));
    EXPECT_EQ(Packages(view.Read(view.user)), (std::vector<std::string>{"com.example.maps", "com.ruroz.notes"}));
    EXPECT_EQ(Packages(view.Read(view.system)), (std::vector<std::string>{"com.android.settings"}));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view.Read(view.labels).size() >= 3; }, 20000));
    const auto labels = view.Read(view.labels);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "com.example.maps=Maps"), labels.end());
    ASSERT_EQ(work.Records().size(), 2u);

    work.RequestAppSimpleList();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view.simple_lists > 0; }, 20000));
    EXPECT_NE(work.AppsSimpleList().find("com.ruroz.notes"), std::string::npos);
}

// The store's list follows every change of the user list, by whatever way the app came or
// went, and only a change: a reload of the same list asks the tablet for nothing more.
TEST_F(AppInventoryWorkTest, TheStoresListFollowsTheInstalledApps) {
    AppInventoryWork work(view, 50, 2000);
    // Notes the count first and waits for a higher one, so it works however many loads came
    // before. A failed ASSERT in here leaves only the lambda, which is why the calls are wrapped
    // in ASSERT_NO_FATAL_FAILURE.
    const auto load = [&] {
        const int loads = view.Read(view.loads);
        work.RequestListReload(AppInventoryWork::kUser);
        ASSERT_TRUE(testsupport::WaitUntil([&] { return view.Read(view.loads) > loads; }, 20000));
    };
    ASSERT_NO_FATAL_FAILURE(load());
    // The first load alone gets the store's list built; nothing here calls RequestAppSimpleList.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view.simple_lists == 1; }, 20000));
    EXPECT_EQ(work.AppsSimpleList().find("com.example.chess"), std::string::npos);

    tabletsim::AppPackage chess;
    chess.apk_bytes = testsupport::ReadFile(std::string(TEST_APK_DIR) + "/chess.apk");
    chess.package = "com.example.chess";
    tablet.State().AddPackage(chess);  // installed outside the suite
    // One app came and one went, so there are still two user apps: comparing mere counts would
    // miss this change.
    tablet.State().Uninstall("com.ruroz.notes");
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view.simple_lists == 2; }, 20000));
    EXPECT_NE(work.AppsSimpleList().find("com.example.chess"), std::string::npos);
    EXPECT_EQ(work.AppsSimpleList().find("com.ruroz.notes"), std::string::npos);

    // Twice: one thread loads, so the first load's end is over when the second has come.
    ASSERT_NO_FATAL_FAILURE(load());
    ASSERT_NO_FATAL_FAILURE(load());
    EXPECT_EQ(view.simple_lists, 2);
}

// The same on Android 4.4 and 7 without the companion: names, sizes, the labels and icons read
// from the APKs through whole blocks (exec: or a scratch file and the sync protocol), and an
// uninstall.
class OlderAndroidAppInventoryWorkTest : public AppInventoryWorkTest, public ::testing::WithParamInterface<tabletsim::TabletProfile> {
protected:
    OlderAndroidAppInventoryWorkTest() : AppInventoryWorkTest(GetParam()) {}
};

// Runs the parameterised test once for each profile and names the runs after the profile instead
// of an index.
INSTANTIATE_TEST_SUITE_P(WithoutTheCompanion, OlderAndroidAppInventoryWorkTest,
                         ::testing::Values(tabletsim::TabletProfile::kLegacy, tabletsim::TabletProfile::kNougat),
                         [](const ::testing::TestParamInfo<tabletsim::TabletProfile>& tested) { return std::string(tabletsim::TraitsOf(tested.param).name); });

TEST_P(OlderAndroidAppInventoryWorkTest, TheListsAndTheirLooksCome) {
    AppInventoryWork work(view, 50, 2000);
    work.RequestListReload(AppInventoryWork::kBoth);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view.Read(view.loads) >= 2; }, 20000));
    const auto user = view.Read(view.user);
    EXPECT_EQ(Packages(user), (std::vector<std::string>{"com.example.maps", "com.ruroz.notes"}));
    // Asks for a digit other than 0, since a size text that is merely not empty could still say
    // zero.
    for (const auto& row : user) EXPECT_NE(row.sizeText.find_first_of("123456789"), std::string::npos) << row.packageName << " " << row.sizeText;
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view.Read(view.labels).size() >= 3; }, 20000));
    const auto labels = view.Read(view.labels);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "com.ruroz.notes=Notes"), labels.end());
    EXPECT_NE(std::find(labels.begin(), labels.end(), "com.example.maps=Maps"), labels.end());
    // LooksRead notes a label and its icon under one lock, so an icon that came with a counted
    // label is already here. Sorted, as the looks may come in any order.
    auto icons = view.Read(view.with_icons);
    std::sort(icons.begin(), icons.end());
    EXPECT_EQ(icons, (std::vector<std::string>{"com.android.settings", "com.example.maps", "com.ruroz.notes"}));

    EXPECT_TRUE(work.QueueUninstall("com.ruroz.notes"));
    work.StartUninstalls();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view.uninstalls_done > 0; }, 20000));
    EXPECT_EQ(view.Read(view.uninstalled), (std::vector<std::string>{"com.ruroz.notes"}));
    // Asks the tablet itself, so the view's report is not the only evidence of the uninstall.
    EXPECT_FALSE(tablet.State().Package("com.ruroz.notes"));
}

// An app installed from a bundle on a Chinese tablet: its label from its language split, its icon
// from its density split.
TEST_F(AppInventoryWorkTest, AnAppFromABundleShowsTheLabelAndIconOfTheTabletsLanguage) {
    const std::string bundle = std::string(TEST_APK_DIR) + "/store/bundle/";
    tabletsim::AppPackage calc;
    calc.package = "com.example.bundle";
    calc.apk_bytes = testsupport::ReadFile(bundle + "base.apk");
    // Each split is named by its configuration, a density or a language, next to the base APK.
    calc.splits = {{"config.xxhdpi", testsupport::ReadFile(bundle + "split_config.xxhdpi.apk")},
                   {"config.zh", testsupport::ReadFile(bundle + "split_config.zh.apk")}};
    tablet.State().AddPackage(calc);
    AppInventoryWork work(view, 50, 2000);
    work.RequestListReload(AppInventoryWork::kUser);
    // Waits for the icon and not the label: one LooksRead call notes the label first, so the label
    // is there once the icon is.
    ASSERT_TRUE(testsupport::WaitUntil([&] {
        const auto icons = view.Read(view.with_icons);
        return std::find(icons.begin(), icons.end(), "com.example.bundle") != icons.end();
    }, 20000));
    const auto labels = view.Read(view.labels);
    EXPECT_NE(std::find(labels.begin(), labels.end(), "com.example.bundle=计算器"), labels.end());
}

// A queued uninstall is said, done and reported; one queued twice runs once.
TEST_F(AppInventoryWorkTest, QueuedUninstallsAreWorkedOffAndReported) {
    AppInventoryWork work(view, 50, 2000);
    EXPECT_TRUE(work.QueueUninstall("com.ruroz.notes"));
    EXPECT_FALSE(work.QueueUninstall("com.ruroz.notes"));
    EXPECT_TRUE(work.UninstallQueued("com.ruroz.notes"));
    work.StartUninstalls();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view.uninstalls_done > 0; }, 20000));
    // One status for two queue calls, and without the word "failed".
    EXPECT_EQ(view.Read(view.statuses), (std::vector<std::string>{"com.ruroz.notes 360"}));
    EXPECT_EQ(view.Read(view.uninstalled), (std::vector<std::string>{"com.ruroz.notes"}));
    EXPECT_FALSE(tablet.State().Package("com.ruroz.notes"));
    // By the time UninstallsDone has been reported, the queue is empty again.
    EXPECT_EQ(work.QueuedUninstalls(), 0u);
}

}  // namespace
