#include "shell/HomeConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "devicelink/TabletRoute.h"
#include "platform/LoopbackSocket.h"
#include "tests/support/DiagnosticsCapture.h"
#include "tests/support/Loopback.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/StandInAdbServer.h"
#include "tests/support/TabletRig.h"
#include "tests/support/WaitUntil.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace {

using shell::HomeView;

// What the flow told its view, written down as it came.
class RecordingView final : public shell::HomeConnectionView {
public:
    void ShowHomeState(HomeView state, const shell::TabletAnswers* answers) override {
        std::lock_guard guard(lock_);
        states_.push_back(state);
        if (answers) answers_ = *answers;
    }
    void ShowConnectingStatus(int string_id) override { Record(statuses_, string_id); }
    void ShowCause(int string_id) override { Record(causes_, string_id); }
    void ShowAdbProblem(int string_id, int, int other_version) override {
        Record(problems_, string_id);
        Record(other_versions_, other_version);
    }
    void TabletGone() override { Record(gone_, 1); }

    HomeView State() const {
        std::lock_guard guard(lock_);
        return states_.empty() ? shell::kNotConnected : states_.back();
    }
    shell::TabletAnswers Answers() const {
        std::lock_guard guard(lock_);
        return answers_;
    }
    bool Told(const std::vector<int>& what, int id) const {
        std::lock_guard guard(lock_);
        return std::find(what.begin(), what.end(), id) != what.end();
    }
    bool ToldCause(int id) const { return Told(causes_, id); }
    std::size_t ProblemsTold(int id, int other_version) const {
        std::lock_guard guard(lock_);
        std::size_t told = 0;
        for (std::size_t i = 0; i < problems_.size(); ++i) told += problems_[i] == id && other_versions_[i] == other_version;
        return told;
    }
    bool ToldStatus(int id) const { return Told(statuses_, id); }
    std::size_t Gone() const {
        std::lock_guard guard(lock_);
        return gone_.size();
    }

private:
    void Record(std::vector<int>& into, int value) {
        std::lock_guard guard(lock_);
        into.push_back(value);
    }
    mutable std::mutex lock_;
    std::vector<HomeView> states_;
    shell::TabletAnswers answers_;
    std::vector<int> statuses_, causes_, problems_, other_versions_, gone_;
};

class HomeConnectionTest : public ::testing::Test {
protected:
    void TearDown() override { devicelink::SetTabletRoute(nullptr); }
    bool Connected() { return testsupport::WaitUntil([&] { return view.State() == shell::kConnected; }, 30000); }

    testsupport::TabletRig rig;
    RecordingView view;
};

TEST_F(HomeConnectionTest, ATabletWithItsCompanionIsServedByIt) {
    auto tablet = rig.Tablet("1-1", true);
    ASSERT_TRUE(tablet->Start());
    shell::HomeConnection connection(testsupport::ShortHomeTiming(), view);
    connection.Start();
    ASSERT_TRUE(Connected());
    EXPECT_EQ(view.Answers().details.mode, tablet->State().model);
    EXPECT_EQ(view.Answers().figures.sd_total, tablet->State().sd_total_kb);
    EXPECT_TRUE(devicelink::CurrentTabletRoute()->ViaCompanion());
}

// A current tablet whose companion never runs is served by adb alone; back after a removal,
// it is asked that way at once.
TEST_F(HomeConnectionTest, ATabletWithoutItsCompanionIsServedByAdbAloneAndRemembered) {
    testsupport::DiagnosticsCapture diagnostics;
    auto tablet = rig.Tablet("1-1", false, tabletsim::TabletProfile::kModern);
    ASSERT_TRUE(tablet->Start());
    shell::HomeConnection connection(testsupport::ShortHomeTiming(), view);
    connection.Start();
    ASSERT_TRUE(Connected());
    EXPECT_EQ(view.Answers().details.mode, "Ruroz Pad 11");
    EXPECT_EQ(view.Answers().figures.internal_total, tablet->State().internal_total_kb);
    EXPECT_FALSE(devicelink::CurrentTabletRoute()->ViaCompanion());
    EXPECT_NE(diagnostics.Text().find("companion service did not start: the tablet is served by adb alone\n"), std::string::npos)
        << diagnostics.Text();
    // Installed for this connection, never started: nothing of ours stays on the tablet.
    EXPECT_TRUE(testsupport::WaitUntil([&] { return !tablet->State().CompanionInstalled(); })) << diagnostics.Text();

    const auto companion_starts = [&] {
        const auto commands = tablet->State().ShellCommands();
        return std::count_if(commands.begin(), commands.end(), [](const std::string& c) { return c.find("am startservice") != std::string::npos; });
    };
    const auto starts_before = companion_starts();
    tablet->Unplug();
    connection.InterfaceChanged(false);
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view.Gone() >= 1 && view.State() == shell::kNotConnected; }));
    tablet->Plug();
    connection.InterfaceChanged(true);
    ASSERT_TRUE(Connected());
    EXPECT_FALSE(devicelink::CurrentTabletRoute()->ViaCompanion());
    EXPECT_EQ(companion_starts(), starts_before) << "the companion is not tried again";
}

// Something on the adb port that never accepts a connection (its queue full): the flow gives up
// on every connect at its bound, and closing ends within the stop's bound.
TEST_F(HomeConnectionTest, ClosingEndsWhateverHoldsTheAdbPort) {
    int port = 0;
    const platform::UniqueFd listener = platform::ListenOnLoopback(&port, 0);
    ASSERT_TRUE(listener.Valid());
    std::vector<platform::UniqueFd> queued;
    for (int i = 0; i < 8; ++i) {
        platform::UniqueFd connection = platform::ConnectToLoopback(port, 300);
        if (!connection.Valid()) break;
        queued.push_back(std::move(connection));
    }
    testsupport::ScopedEnv on_that_port("ANDROID_ADB_SERVER_PORT", std::to_string(port));
    auto connection = std::make_unique<shell::HomeConnection>(testsupport::ShortHomeTiming(), view);
    connection->Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the start-up thread is asking the port
    const auto closing = std::chrono::steady_clock::now();
    connection.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - closing, std::chrono::seconds(15));
}

// Another program's adb server of another version on the port (one that ignores host:kill, as
// one that is started again at once): the flow says which version holds it and ends nothing;
// when the user takes the port over it is asked to end once, and then left alone again.
TEST_F(HomeConnectionTest, AnotherVersionsServerIsLeftAloneUntilTheUserTakesThePortOver) {
    const int port = testsupport::UnusedPort();
    testsupport::StandInAdbServer other(port, {{"host:version", "0028"}}, false);
    ASSERT_TRUE(other.Listening());
    testsupport::ScopedEnv on_that_port("ANDROID_ADB_SERVER_PORT", std::to_string(port));
    const auto kills = [&] {
        const auto requests = other.Requests();
        return std::count(requests.begin(), requests.end(), "host:kill");
    };
    shell::HomeConnection connection(testsupport::ShortHomeTiming(), view);
    connection.Start();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view.ProblemsTold(343, 40) >= 1; }, 20000));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(kills(), 0);

    connection.TakeOverAdbPort();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return kills() >= 1 && view.ProblemsTold(343, 40) >= 2; }, 20000));
    const auto after_take_over = kills();
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    EXPECT_EQ(kills(), after_take_over) << "taken over once, not fought over";
}

// An Android 4.4 (no shell_v2, a pty shell) or 7 tablet without its companion is served by adb
// alone.
TEST_F(HomeConnectionTest, OlderAndroidsWithoutTheCompanionConnect) {
    for (const auto profile : {tabletsim::TabletProfile::kLegacy, tabletsim::TabletProfile::kNougat}) {
        SCOPED_TRACE(tabletsim::TraitsOf(profile).name);
        auto tablet = rig.Tablet("1-1", false, profile);
        ASSERT_TRUE(tablet->Start());
        RecordingView seen;
        shell::HomeConnection connection(testsupport::ShortHomeTiming(), seen);
        connection.Start();
        ASSERT_TRUE(testsupport::WaitUntil([&] { return seen.State() == shell::kConnected; }, 30000));
        EXPECT_EQ(seen.Answers().details.mode, tablet->State().model);
        EXPECT_EQ(seen.Answers().details.android_version, tablet->State().android_version);
        EXPECT_EQ(seen.Answers().figures.internal_total, tablet->State().internal_total_kb);
        EXPECT_FALSE(devicelink::CurrentTabletRoute()->ViaCompanion());
    }
}

// A current tablet whose df says too little or nothing still gets the device view; what could not
// be read shows as unknown.
TEST_F(HomeConnectionTest, AStorageFigureThatCannotBeReadNeverLosesTheTablet) {
    const std::string header = "Filesystem     1K-blocks    Used Available Use% Mounted on\n";
    const struct {
        const char* name;
        tabletsim::ShellResult df;
        bool internal_unknown;
        std::uint32_t internal_total;
    } cases[] = {
        {"no /data line", {header + "/dev/block/dm-7 6165348 6149104 0 100% /\n/dev/fuse 115232964 29373544 85728348 26% /storage/emulated\n"}, false,
         115232964},
        {"empty", {""}, true, 0},
        {"fails", {"", "/system/bin/sh: df: inaccessible or not found\n", 127}, true, 0},
    };
    for (const auto& c : cases) {
        RecordingView each;
        auto tablet = rig.Tablet("1-1", false, tabletsim::TabletProfile::kModern);
        tabletsim::TabletFaults faults;
        faults.program_replies["df"] = c.df;
        tablet->State().SetFaults(faults);
        ASSERT_TRUE(tablet->Start()) << c.name;
        {
            shell::HomeConnection connection(testsupport::ShortHomeTiming(), each);
            connection.Start();
            ASSERT_TRUE(testsupport::WaitUntil([&] { return each.State() == shell::kConnected; }, 30000)) << c.name;
            EXPECT_EQ(each.Answers().details.mode, "Ruroz Pad 11") << c.name;
            EXPECT_EQ(each.Answers().figures.internal_unknown, c.internal_unknown) << c.name;
            EXPECT_EQ(each.Answers().figures.internal_total, c.internal_total) << c.name;
        }
        devicelink::SetTabletRoute(nullptr);
    }
}

// A tablet adb lists but cannot use gets the connecting view and the reason, not the device view.
TEST_F(HomeConnectionTest, AnUnauthorizedTabletIsExplained) {
    auto tablet = rig.Tablet("1-1", true);
    tabletsim::TabletFaults faults;
    faults.unauthorized = true;
    tablet->State().SetFaults(faults);
    ASSERT_TRUE(tablet->Start());
    shell::HomeConnection connection(testsupport::ShortHomeTiming(), view);
    connection.Start();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return view.ToldCause(340); }, 30000));
    EXPECT_EQ(view.State(), shell::kConnecting);
    EXPECT_TRUE(view.ToldStatus(116));
}

}  // namespace
