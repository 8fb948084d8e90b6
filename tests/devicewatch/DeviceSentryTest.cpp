/*
 * Runs the DeviceSentry program as a child process against a made-up sysfs tree and checks its
 * output, its exit code and how often it starts its helper. Start connects three pipes, and a
 * Collected object drains each output on its own thread while the test plugs and unplugs devices.
 * The watcher runs until its input delivers a character or closes, or until a second process
 * started with "stop" closes its window. Tests wait for a line or for the window before taking the
 * next step, since the watcher works at its own pace.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <mutex>
#include <thread>

#include "platform/ChildProcess.h"
#include "platform/WindowEndpoint.h"
#include "tests/support/PrivateRuntime.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WaitUntil.h"
#include "tools/tabletsim/SysfsUsbDevice.h"

namespace {

// Collects what a descriptor delivers until its other end closes.
class Collected {
public:
    // The thread uses fd_, lock_ and text_, so it must start after them. Members are initialised
    // in the order of declaration, which is why reader_ is declared last.
    explicit Collected(platform::UniqueFd fd)
        : fd_(std::move(fd)), reader_([this] {
              char buffer[4096];
              // read returns 0 only once every copy of the pipe's write end is closed, and that
              // ends the thread.
              for (ssize_t got; (got = ::read(fd_.Get(), buffer, sizeof buffer)) > 0;) {
                  std::lock_guard guard(lock_);
                  text_.append(buffer, static_cast<std::size_t>(got));
              }
          }) {}
    // Joins the reader, because destroying a std::thread that is still joinable terminates the
    // program.
    ~Collected() { All(); }
    // Everything, once the other end has closed.
    std::string All() {
        if (reader_.joinable()) reader_.join();
        return Text();
    }
    // Can be called while the reader is still appending. It returns a copy made under the lock.
    std::string Text() const {
        std::lock_guard guard(lock_);
        return text_;
    }
    bool WaitFor(const std::string& piece) const {
        return testsupport::WaitUntil([&] { return Text().find(piece) != std::string::npos; });
    }

private:
    platform::UniqueFd fd_;
    mutable std::mutex lock_;
    std::string text_;
    std::thread reader_;
};

// DeviceSentry copied into a program folder of its own, beside a helper program that notes
// each start, watching a test sysfs root.
class DeviceSentryTest : public ::testing::Test {
protected:
    DeviceSentryTest() {
        // The copy gives each test its own program folder, so the record of helper starts begins
        // empty.
        std::filesystem::copy_file(DEVICE_SENTRY_PATH, program / "DeviceSentry");
        // The script adds one line to helper-runs in its own folder at each start. It also writes
        // to both of its outputs, so a test can show that this text does not reach the watcher's.
        testsupport::WriteFile(program / "Divuvovud", "#!/bin/sh\necho started >> \"$(dirname \"$0\")/helper-runs\"\n"
                                                     "echo helper-output\necho helper-error >&2\n");
        ::chmod((program / "Divuvovud").c_str(), 0755);
    }

    struct Run {
        std::unique_ptr<platform::ChildProcess> child;
        // The write end of the child's standard input. While it stays open and unused the watcher
        // keeps running; resetting it gives the child end of input.
        platform::UniqueFd input;
        std::unique_ptr<Collected> out;
        std::unique_ptr<Collected> err;

        int ExitCode() {
            EXPECT_TRUE(child->Wait(10000));
            const auto status = child->WaitStatus();
            // -1 stands for a child that did not exit by itself, for example one ended by a signal
            // or still running after the 10 seconds.
            return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
        }
    };
    Run Start(const std::vector<std::string>& arguments) {
        auto in = platform::CreatePipe();
        auto out = platform::CreatePipe();
        auto err = platform::CreatePipe();
        platform::SpawnRequest request;
        request.argv = {program / "DeviceSentry"};
        request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
        request.stdin_fd = in->read.Get();
        request.stdout_fd = out->write.Get();
        request.stderr_fd = err->write.Get();
        Run run;
        run.child = platform::ChildProcess::Spawn(request);
        EXPECT_TRUE(run.child);
        run.input = std::move(in->write);
        // The test's own copies of the write ends must go. As long as they were open, the
        // collectors would see no end of file and All() would block.
        out->write.Reset();
        err->write.Reset();
        run.out = std::make_unique<Collected>(std::move(out->read));
        run.err = std::make_unique<Collected>(std::move(err->read));
        return run;
    }
    tabletsim::SysfsUsbDevice Device(const std::string& port, const std::string& serial) const {
        return {.root = sysfs.Path(), .port = port, .serial = serial};
    }
    // One line per start, so the number of newlines is the number of starts.
    std::size_t HelperRuns() const {
        const std::string runs = testsupport::ReadFile(program / "helper-runs");
        return static_cast<std::size_t>(std::count(runs.begin(), runs.end(), '\n'));
    }
    static bool WindowOpen() { return platform::WindowEndpointClient::Find("ADBNotifyWindow").has_value(); }
    static std::string AppearedLines(const std::string& serial) {
        const std::string path = "\\\\?\\usb#vid_2207&pid_0006#" + serial + "#{f72fe0d4-cbcb-407d-8814-9ed673d0dd6b}";
        return "Appeared new device: Android ADB device\n"
               "    Device description: ADB Interface\n"
               "    Device path: " + path + "\n"
               "    Friendly name: SimTab\n"
               "    Hardware ID: USB\\VID_2207&PID_0006&REV_0310&MI_00\n"
               "    Physical device name: \n";
    }

    testsupport::TempFolder program;
    testsupport::TempFolder sysfs;
    testsupport::PrivateRuntime runtime;
    // Declared after sysfs because it takes that folder's path. It must also be set before Start,
    // so that the child inherits it.
    testsupport::ScopedEnv sysfs_env{"DAVIRA_SYSFS_ROOT", sysfs.Path()};
};

TEST_F(DeviceSentryTest, CommandLinesThatDoNotWatch) {
    const struct {
        std::vector<std::string> arguments;
        const char* output;
    } cases[] = {
        {{}, "Usage: DeviceSentry [start][stop]\n"},
        {{"watch"}, ""},
        {{"stop"}, ""},  // nothing runs: nothing to close, nothing said
    };
    for (const auto& test : cases) {
        Run run = Start(test.arguments);
        EXPECT_EQ(run.ExitCode(), 0);
        EXPECT_EQ(run.out->All(), test.output);
        EXPECT_EQ(run.err->All(), "");
    }
}

TEST_F(DeviceSentryTest, StartReportsDevicesAndEndsOnACharacter) {
    // Plugged in before the watcher starts, so this also covers devices that are already there.
    // The upper-case word shows that case does not matter.
    Device("1-1", "FIRST").Plug();
    Run sentry = Start({"START"});
    ASSERT_TRUE(sentry.out->WaitFor(AppearedLines("FIRST")));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return HelperRuns() == 1; }));

    Device("1-2", "SECOND").Plug();
    // Waiting for each report before the next change fixes the order of the output, so the whole
    // text can be compared below.
    ASSERT_TRUE(sentry.out->WaitFor(AppearedLines("SECOND")));
    ASSERT_TRUE(testsupport::WaitUntil([&] { return HelperRuns() == 2; }));

    Device("1-1", "FIRST").Unplug();
    ASSERT_TRUE(sentry.out->WaitFor("Disappeared device: Android ADB device\n"));
    EXPECT_EQ(sentry.out->Text(), AppearedLines("FIRST") + AppearedLines("SECOND") + "Disappeared device: Android ADB device\n");
    // Each line also went to the debugger output; the helper's own output went nowhere.
    EXPECT_TRUE(sentry.err->WaitFor("Disappeared device: Android ADB device\n"));
    // Checked after the last report, when both helper runs have already been recorded.
    EXPECT_EQ(sentry.err->Text().find("helper-"), std::string::npos);

    ASSERT_EQ(::write(sentry.input.Get(), "q", 1), 1);
    EXPECT_EQ(sentry.ExitCode(), 0);
    // Still 2: the unplugging did not start the helper.
    EXPECT_EQ(HelperRuns(), 2u);
}

TEST_F(DeviceSentryTest, ControlCharactersFromTheDeviceAreNotPrinted) {
    auto device = Device("1-1", "ESC");
    // The literal is split after \x9b because a hex escape would otherwise take in the digit 2.
    // The escape and bell characters become one question mark each. The two bytes C2 9B form a
    // single control character, U+009B, and so give one question mark, while the Chinese
    // characters pass unchanged.
    device.product = "Evil\x1b]0;owned\x07Tab\xc2\x9b" "2J \xe5\xb9\xb3\xe6\x9d\xbf";
    device.Plug();
    Run sentry = Start({"start"});
    // This line follows the friendly name, so once it has arrived the name's line is complete.
    ASSERT_TRUE(sentry.out->WaitFor("    Hardware ID:"));
    EXPECT_NE(sentry.out->Text().find("    Friendly name: Evil?]0;owned?Tab?2J 平板\n"), std::string::npos) << sentry.out->Text();
    sentry.input.Reset();
    EXPECT_EQ(sentry.ExitCode(), 0);
}

TEST_F(DeviceSentryTest, TheSecondInstanceSaysSoAndLeavesTheFirstAlone) {
    Run sentry = Start({"start"});
    // The window marks the first instance as running. Without the wait, the second one could win
    // the race and become the watcher itself.
    ASSERT_TRUE(testsupport::WaitUntil(WindowOpen));
    Run second = Start({"start"});
    EXPECT_EQ(second.ExitCode(), 0);
    EXPECT_EQ(second.out->All(), "helper already exist.\n");
    EXPECT_TRUE(WindowOpen());
    sentry.input.Reset();  // the input's end counts like a character
    EXPECT_EQ(sentry.ExitCode(), 0);
}

TEST_F(DeviceSentryTest, StopClosesTheRunningWatcher) {
    Run sentry = Start({"start"});
    ASSERT_TRUE(testsupport::WaitUntil(WindowOpen));
    Run stop = Start({"Stop"});
    EXPECT_EQ(stop.ExitCode(), 0);
    EXPECT_EQ(stop.out->All(), "");
    EXPECT_EQ(stop.err->All(), "Notify Window close.\n");
    // Without its window the watcher would hear nothing more: it ends.
    EXPECT_EQ(sentry.ExitCode(), 0);
    EXPECT_FALSE(WindowOpen());
}

TEST_F(DeviceSentryTest, AFailedStartIsReportedAndEnds) {
    // Another program of the user already holds the window class.
    const auto squatter = platform::WindowEndpoint::Open("ADBNotifyWindow", [](const auto&) { return false; });
    ASSERT_TRUE(squatter);
    Run sentry = Start({"start"});
    // This is the one failure with an exit code of 1. An instance that finds a running watcher
    // says so on standard output and exits with 0.
    EXPECT_EQ(sentry.ExitCode(), 1);
    EXPECT_EQ(sentry.out->All(), "");
    EXPECT_EQ(sentry.err->All(), "DeviceSentry: cannot watch for devices: Cannot create the notify window\n");
}

}  // namespace
