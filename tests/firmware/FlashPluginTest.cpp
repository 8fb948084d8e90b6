/*
 * Drives the sample flash plug-in through the host library and checks the callbacks it makes while
 * a simulated tablet goes in and out of flashing mode. The callbacks add strings to a shared
 * Reports object, and the tests poll copies of it until the expected course has appeared. An image
 * file written by the test sets the course, so SetImage has to come before the reboot to "efex"
 * that starts a flash. The last test needs no plug-in and gives image texts straight to the
 * reader.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "firmware/FlashPluginApi.h"
#include "platform/LoadableModule.h"
#include "plugins/PluginManApi.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tools/flashplugin/SampleImage.h"
#include "tools/tabletsim/AdbDevice.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace {

// What the plug-in reported, in order, as "started", "37", "failed 2", "succeeded", "format".
struct Reports {
    // Guards seen, which the plug-in's thread appends to while the test thread polls it.
    std::mutex lock;
    std::vector<std::string> seen;
    // Atomic because AskFormat reads it without taking the lock.
    std::atomic<int> formatAnswer{1};
    void Add(std::string report) {
        std::lock_guard guard(lock);
        seen.push_back(std::move(report));
    }
    void Clear() {
        std::lock_guard guard(lock);
        seen.clear();
    }
    // Returns a copy, so callers compare and index it without holding the lock.
    std::vector<std::string> Seen() {
        std::lock_guard guard(lock);
        return seen;
    }
};
// The callbacks are plain functions with no context argument, so they find the running fixture's
// Reports through this pointer. It must be set before Initialise hands them over and stay set
// until the plug-in is unloaded.
Reports* reports = nullptr;

std::int32_t Started(std::int32_t, std::int32_t) { return reports->Add("started"), 0; }
std::int32_t Progress(std::int32_t, std::int32_t percent) { return reports->Add(std::to_string(percent)), 0; }
std::int32_t Failed(std::int32_t reason, std::int32_t) { return reports->Add("failed " + std::to_string(reason)), 0; }
std::int32_t Succeeded(std::int32_t, std::int32_t) { return reports->Add("succeeded"), 0; }
// The return value is the answer the plug-in receives: the report is added first, then
// formatAnswer is read.
std::int32_t AskFormat(std::int32_t, std::int32_t) { return reports->Add("format"), reports->formatAnswer.load(); }
std::int32_t Unused(std::int32_t, std::int32_t) { return 0; }

// The sample plug-in bound through the real AddinHostEx, and a simulated tablet (no adb
// server: its USB devices are what counts) under a sysfs root the plug-in watches.
class FlashPluginTest : public ::testing::Test {
protected:
    void SetUp() override {
        reports = &seen;
        int error = 0;
        manager_module = platform::LoadModule(ADDINHOSTEX_PATH, &error);
        ASSERT_NE(manager_module, nullptr);
        const auto get_manager = reinterpret_cast<const addinhostex::PluginManApi* (*)()>(
            platform::FindModuleExport(manager_module, plugins::kGetPluginManExport));
        const addinhostex::PluginManApi* manager = get_manager();
        const addinhostex::PluginDesc desc{"flash", FLASH_PLUGIN_PATH};
        // The manager signals success with 1, while the plug-in's own calls below signal it with
        // 0.
        ASSERT_EQ(manager->LoadPlugin(&desc), 1);
        plugin = static_cast<const DidiZuradoApi*>(manager->GetPluginInterface("flash"));
        ASSERT_NE(plugin, nullptr);
        int page = 0;
        ASSERT_EQ(plugin->Initialise(&page, Started, Progress, Failed, Unused, Succeeded, Unused, Unused, AskFormat), 0);
        tabletsim::SimulatedTabletOptions options;
        options.adb_server_port = 1;  // nobody: the tablet never attaches
        options.sysfs_root = sysfs.Path();
        tablet = std::make_unique<tabletsim::SimulatedTablet>(options);
        // Started last, when the plug-in already has its callbacks.
        ASSERT_TRUE(tablet->Start());
    }
    // Unloading comes first because a callback could still run until then and would dereference
    // the cleared pointer. GoogleTest also calls this after a failed assertion in SetUp, so the
    // module handle may be null here.
    void TearDown() override {
        Unload();
        reports = nullptr;
    }
    // Clearing the handle lets a test unload early: the second call, from TearDown, then does
    // nothing.
    void Unload() {
        if (manager_module) platform::FreeModule(manager_module);
        manager_module = nullptr;
    }
    // Lays the image out as the magic line, the header lines, a blank line and a body. Each call
    // in a test reuses the same path.
    std::string WriteImage(const std::string& header) {
        const std::string path = folder / "image.img";
        testsupport::WriteFile(path, std::string(flashplugin::kSampleImageMagic) + "\n" + header + "\n\nbody");
        return path;
    }

    // Declaration order matters: sysfs must exist before root reads its path, and root sets the
    // variable before SetUp loads the plug-in. Destruction runs backwards, so the tablet goes
    // before the folder it works in.
    testsupport::TempFolder sysfs, folder;
    testsupport::ScopedEnv root{"DAVIRA_SYSFS_ROOT", sysfs.Path()};
    Reports seen;
    platform::ModuleHandle manager_module = nullptr;
    const DidiZuradoApi* plugin = nullptr;
    std::unique_ptr<tabletsim::SimulatedTablet> tablet;
};

// The course of a flash as the image names it, the format answer kept, and after a success
// the tablet back as a normal tablet; a failing image leaves it in its flashing mode.
TEST_F(FlashPluginTest, TheImageNamesTheCourse) {
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"progress=37,100\nstep_ms=10\nformat=ask", {"started", "format", "37", "100", "succeeded"}},
        {"progress=10,37,60\nstep_ms=10\nfail_after=37", {"started", "10", "37", "failed 1"}},
    };
    for (const auto& [header, expected] : cases) {
        ASSERT_EQ(plugin->SetImage(WriteImage(header).c_str()), 0);
        // Drops the previous case's reports, which would otherwise count towards the expected
        // size.
        seen.Clear();
        // Differs from the default of 1, so the check on the kept answer shows that this value was
        // passed on.
        seen.formatAnswer = 0;
        tablet->Device().Reboot("efex");
        // Waits for the number of reports only, so that a wrong report shows up as a readable
        // difference in the comparison below. In the second case fail_after=37 ends the course at
        // four reports, and 60 is not among them.
        ASSERT_TRUE(testsupport::WaitUntil([&] { return seen.Seen().size() == expected.size(); }, 10000)) << header;
        EXPECT_EQ(seen.Seen(), expected);
        if (expected[1] == "format") {
            EXPECT_EQ(plugin->PluginSlot1(), 0);  // the answer it got
        }
        const bool succeeded = expected.back() == "succeeded";
        // After a success this waits for InFlashingMode() to be false, after a failure for it to
        // be true.
        EXPECT_TRUE(testsupport::WaitUntil([&] { return tablet->InFlashingMode() != succeeded; }, 5000)) << header;
        // Brings the tablet left in flashing mode by a failure back to normal before another case
        // starts.
        tablet->Plug();
    }
}

// A tablet pulled mid-flash is a failure; unloading the plug-in mid-flash ends its thread and
// no report comes after.
TEST_F(FlashPluginTest, PulledTabletAndUnloadMidFlash) {
    // Ten percentages at step_ms=100 leave time to act while the flash is still running.
    ASSERT_EQ(plugin->SetImage(WriteImage("progress=1,2,3,4,5,6,7,8,9,10\nstep_ms=100").c_str()), 0);
    tablet->Device().Reboot("efex");
    // Two reports mean "started" and at least one percentage, so the flash is under way.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return seen.Seen().size() >= 2; }, 10000));
    tablet->Unplug();
    // More percentages may arrive before the failure, so only the last report is compared. The
    // reason is 2 here, against 1 for a failure the image asks for.
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !seen.Seen().empty() && seen.Seen().back() == "failed 2"; }, 5000));

    tablet->Plug();
    ASSERT_TRUE(testsupport::WaitUntil([&] { return !tablet->InFlashingMode(); }, 5000));
    // Without this the wait for two reports would pass at once on those of the first flash.
    seen.Clear();
    tablet->Device().Reboot("efex");
    ASSERT_TRUE(testsupport::WaitUntil([&] { return seen.Seen().size() >= 2; }, 10000));
    Unload();  // joins the plug-in's thread
    const std::size_t after = seen.Seen().size();
    // The wait is expected to time out: 400 ms spans several steps, so a thread still running
    // would have added a report.
    EXPECT_FALSE(testsupport::WaitUntil([&] { return seen.Seen().size() > after; }, 400));
}

// The second entry shows that a header may end with the file, without a blank line or body. A
// percentage list is required, and one bad value or unknown key rejects the whole image.
TEST(SampleImage, HeaderTable) {
    testsupport::TempFolder folder;
    const std::vector<std::pair<std::string, bool>> cases = {
        {"DAVIRA-SAMPLE-IMAGE\nprogress=5,100\nstep_ms=0\nfail_after=5\nformat=ask\n\nbody", true},
        {"DAVIRA-SAMPLE-IMAGE\nprogress=100", true},
        {"OTHER\nprogress=100\n\n", false},
        {"DAVIRA-SAMPLE-IMAGE\nstep_ms=10\n\n", false},           // no progress
        {"DAVIRA-SAMPLE-IMAGE\nprogress=5,101\n\n", false},       // beyond 100
        {"DAVIRA-SAMPLE-IMAGE\nprogress=5,x\n\n", false},
        {"DAVIRA-SAMPLE-IMAGE\nprogress=5\nspeed=9\n\n", false},  // an unknown key
        {"", false},
    };
    for (const auto& [text, valid] : cases) {
        testsupport::WriteFile(folder / "i.img", text);
        EXPECT_EQ(flashplugin::ReadSampleImage(folder / "i.img").has_value(), valid) << text;
    }
    EXPECT_FALSE(flashplugin::ReadSampleImage(folder / "missing.img").has_value());
    // The loop left its last text in the file, so the first case is written again before its
    // fields are checked.
    testsupport::WriteFile(folder / "i.img", cases[0].first);
    const auto image = flashplugin::ReadSampleImage(folder / "i.img");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->progress, (std::vector<int>{5, 100}));
    EXPECT_EQ(image->stepMs, 0);
    EXPECT_EQ(image->failAfter, 5);
    EXPECT_TRUE(image->askFormat);
}

}  // namespace
