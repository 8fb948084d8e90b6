/*
 * Runs VIzorevUra::InitInstance against temporary program, home, configuration, temp and USB
 * folders. Shell scripts take the place of the external programs and write down what the earlier
 * steps left, which turns the order of steps into text that can be compared. InitInstance returns
 * false in all three tests, even after a full start, so side effects tell a full start from an
 * early stop: the window callback, AdbCommandPath and the environment file.
 */
#include "shell/VIzorevUra.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "devicelink/ADBSocketMan.h"
#include "devicelink/RunnerSettings.h"
#include "platform/NamedMutex.h"
#include "platform/UsbAdbInterfaces.h"
#include "shell/SingleInstance.h"
#include "tests/support/PrivateRuntime.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/WaitUntil.h"
#include "tools/tabletsim/SysfsUsbDevice.h"

namespace {

class StartupTest : public ::testing::Test {
protected:
    StartupTest() {
        platform::OverrideUsbSysfsRoot(sysfs.Path());
        // This global outlives a test. Left over from a full start, it would break the checks that
        // an early stop leaves it empty.
        devicelink::AdbCommandPath.clear();
        // A helper that shows it was started by leaving a file beside itself.
        testsupport::WriteFile(program / "Rozivor", "#!/bin/sh\necho started > \"$(dirname \"$0\")/rozivor-ran\"\n");
        ::chmod((program / "Rozivor").c_str(), 0755);
    }
    // This body runs before the members are destroyed, so the override is changed while the sysfs
    // folder still exists.
    ~StartupTest() override { platform::OverrideUsbSysfsRoot(""); }
    bool Eventually(const std::string& file) {
        return testsupport::WaitUntil([&] { return std::filesystem::exists(file); }, 5000);
    }
    std::string EnvironmentFile() const { return config / "environment.d/60-davira.conf"; }

    testsupport::PrivateRuntime runtime;
    testsupport::ProgramFolder program;
    testsupport::TempFolder config;
    testsupport::TempFolder temp;
    // Members are initialised in the order they are declared, so each variable has to come after
    // the folder whose path it takes.
    testsupport::ScopedEnv config_env{"XDG_CONFIG_HOME", config.Path()};
    testsupport::ScopedEnv temp_env{"TMPDIR", temp.Path()};
    testsupport::TempFolder home;
    testsupport::ScopedEnv home_env{"HOME", home.Path()};
    testsupport::TempFolder sysfs;
};

TEST_F(StartupTest, RunsTheStepsInOrder) {
    // An empty module under this name is enough to get past the point where
    // EndsWhenTheSkinLibraryIsMissing stops.
    std::filesystem::copy_file(EMPTY_MODULE_PATH, program / "Zorizi_Ziv.so");
    tabletsim::SysfsUsbDevice tablet;
    tablet.root = sysfs.Path();
    tablet.Plug();
    // The driver set-up (step 11) notes what the steps before it left; the helper (step 12)
    // what the driver set-up left; the main window (step 13) what had run by then.
    testsupport::WriteFile(program / "BridgeSetup",
                           "#!/bin/sh\nd=$(dirname \"$0\")\n"
                           "[ -e \"$XDG_CONFIG_HOME/environment.d/60-davira.conf\" ] && e=yes || e=no\n"
                           "[ -e \"$HOME/.android/adb_usb.ini\" ] && v=yes || v=no\n"
                           "echo \"drivers environment=$e vendors=$v\" >> \"$d/journal\"\n");
    // Replaces the helper from the constructor. No chmod follows for it, so the test relies on the
    // rewrite keeping the mode set there.
    testsupport::WriteFile(program / "Rozivor", "#!/bin/sh\nd=$(dirname \"$0\")\n"
                                                "grep -q '^\\[driver\\]' \"$d/RiderIruv.ini\" && r=yes || r=no\n"
                                                "echo \"helper driver-noted=$r\" >> \"$d/journal\"\n"
                                                "echo started > \"$d/rozivor-ran\"\n");
    ::chmod((program / "BridgeSetup").c_str(), 0755);
    // If the callback is never called, this text stays and the comparison below fails with a
    // readable reason.
    std::string journal_at_window = "window never ran";
    shell::VIzorevUra app({"RiderIruv", "-path", "/fw.img"}, [&] {
        journal_at_window = testsupport::ReadFile(program / "journal");
        if (devicelink::CompanionChannel == nullptr) journal_at_window += "no channel\n";
    });
    // The window callback has already run and returned by the time this gives false.
    EXPECT_FALSE(app.InitInstance());
    EXPECT_EQ(journal_at_window, "drivers environment=yes vendors=yes\n");  // steps 6, 10 before 11 before 13
    // The helper writes rozivor-ran last, so once that file exists its journal line is complete.
    EXPECT_TRUE(Eventually(program / "rozivor-ran"));
    EXPECT_EQ(testsupport::ReadFile(program / "journal"),
              "drivers environment=yes vendors=yes\nhelper driver-noted=yes\n");  // 11 before 12
    EXPECT_EQ(common::App().ExeDir, program.Dir());
    EXPECT_EQ(common::App().IniPath, program.Dir() + "RiderIruv.ini");
    EXPECT_EQ(common::App().ProductCaption, "Ruroz平板助手 V02.03.00");
    EXPECT_EQ(common::App().FirmwarePathArg, "/fw.img");
    struct stat st {};
    ASSERT_EQ(::stat(common::App().TempDir.c_str(), &st), 0);
    // The mask drops the file type bits; what remains must give access to the owner alone.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(devicelink::AdbCommandPath, program.Dir() + "adb");
    // Only the program folder is filled in. Both ${...} references must reach the file unexpanded,
    // because they are resolved when environment.d is read.
    EXPECT_EQ(testsupport::ReadFile(EnvironmentFile()),
              "DizevuDuru=" + program.Dir() + "\nPATH=${PATH}:${DizevuDuru}\n");
    EXPECT_EQ(testsupport::ReadFile(home / ".android/adb_usb.ini"), "\n0x2207");  // step 6
    EXPECT_NE(devicelink::CompanionChannel, nullptr);                              // step 7
    EXPECT_EQ(testsupport::ReadFile(program / "RiderIruv.ini"), "[driver]\r\nadb=1\r\n");  // step 11
    EXPECT_EQ(app.ExitInstance(), 0);
    // The channel is global too, so ExitInstance has to clear it or it would still be set after
    // this app has ended.
    EXPECT_EQ(devicelink::CompanionChannel, nullptr);
}

TEST_F(StartupTest, EndsWhenTheSkinLibraryIsMissing) {
    shell::VIzorevUra app({"RiderIruv"}, [] { FAIL() << "no main window after a failed start-up"; });
    EXPECT_FALSE(app.InitInstance());
    // The false result alone would not show how far the start got; these two checks show that it
    // stopped before the adb path and the environment file were set.
    EXPECT_TRUE(devicelink::AdbCommandPath.empty());
    EXPECT_FALSE(std::filesystem::exists(EnvironmentFile()));
}

TEST_F(StartupTest, ASecondInstanceGoesNoFurther) {
    // With the skin library in place, the held lock is what stops this start.
    std::filesystem::copy_file(EMPTY_MODULE_PATH, program / "Zorizi_Ziv.so");
    bool existed = false;
    // Taking the mutex directly leaves common::App() untouched by a first claim. It must stay in
    // scope until InitInstance returns, or the app would find the lock free.
    auto first = platform::NamedMutex::Create(common::kAppMutexName, &existed);
    ASSERT_TRUE(first);
    shell::VIzorevUra app({"RiderIruv"}, [] { FAIL() << "no main window after a failed start-up"; });
    EXPECT_FALSE(app.InitInstance());
    EXPECT_TRUE(devicelink::AdbCommandPath.empty());
    EXPECT_FALSE(std::filesystem::exists(EnvironmentFile()));
}

}  // namespace
