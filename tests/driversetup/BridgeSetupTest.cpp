/*
 * Checks the driver installer's command lines as text, then runs the real BridgeSetup program in a
 * temporary folder. There a shell script under the installer's name appends its arguments or
 * progress to a file called "ran", and the tests compare that file, the exit code and the piped
 * output. An install starts the installer once, a removal twice, and a missing driver folder or
 * installer leads to no run but still exit code 0.
 */
#include "driversetup/BridgeSetup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "platform/ChildProcess.h"
#include "platform/CommandLine.h"
#include "tests/support/TempFolder.h"

namespace {

using driversetup::BridgeCommandLine;
using driversetup::DriverAction;

TEST(BridgeSetupTest, CommandLinesByteForByte) {
    EXPECT_EQ(BridgeCommandLine(DriverAction::Install, "/A/DPInst64", "/A/Drivers/ADB_Driver/"),
              "\"/A/DPInst64\" /LM /PATH \"/A/Drivers/ADB_Driver/");
    EXPECT_EQ(BridgeCommandLine(DriverAction::Remove, "/A/DPInst64", "/A/Drivers/ADB_Driver/"),
              "\"/A/DPInst64\" /Q /U \"/A/Drivers/ADB_Driver/");
    // The unclosed quote still gives the folder as one argument, trailing separator included.
    EXPECT_EQ(platform::SplitCommandLine(BridgeCommandLine(DriverAction::Install, "/A b/DPInst64", "/A b/Drivers/ADB_Driver/")),
              (std::vector<std::string>{"/A b/DPInst64", "/LM", "/PATH", "/A b/Drivers/ADB_Driver/"}));
    // The name follows the pointer size of the build: 8 bytes selects DPInst64, anything else
    // DPInst.
    EXPECT_EQ(driversetup::InstallerName(), sizeof(void*) == 8 ? "DPInst64" : "DPInst");
}

// BridgeSetup copied into a folder of its own, beside a driver installer that writes down
// each run's arguments.
class BridgeSetupRunTest : public ::testing::Test {
protected:
    BridgeSetupRunTest() {
        std::filesystem::copy_file(BRIDGE_SETUP_PATH, folder / "BridgeSetup");
        const std::string installer = folder / driversetup::InstallerName();
        // Appending gives one line per run, so the number of lines is the number of runs. "$*"
        // joins the arguments with spaces, and the quotes of the command line are already gone by
        // then.
        testsupport::WriteFile(installer, "#!/bin/sh\necho \"$*\" >> \"$(dirname \"$0\")/ran\"\n");
        ::chmod(installer.c_str(), 0755);
        std::filesystem::create_directories(folder / "Drivers/ADB_Driver");
    }
    int Run(std::vector<std::string> arguments) {
        platform::SpawnRequest request;
        request.argv = {folder / "BridgeSetup"};
        request.argv.insert(request.argv.end(), arguments.begin(), arguments.end());
        auto child = platform::ChildProcess::Spawn(request);
        EXPECT_TRUE(child);
        // The exit status is read only after the child has ended.
        child->Wait(platform::kInfinite);
        return WEXITSTATUS(*child->WaitStatus());
    }
    // When the installer never ran there is no file, and the tests expect that to read as empty
    // text.
    std::string Ran() const { return testsupport::ReadFile(folder / "ran"); }

    testsupport::TempFolder folder;
};

TEST_F(BridgeSetupRunTest, InstallsOnceAndRemovesTwice) {
    EXPECT_EQ(Run({}), 0);
    const std::string drivers = folder / "Drivers/ADB_Driver/";
    EXPECT_EQ(Ran(), "/LM /PATH " + drivers + "\n");
    // Clears the install's line, since the script would append the removal's lines after it.
    std::filesystem::remove(folder / "ran");
    // The switch is recognised in lower case and behind another argument.
    EXPECT_EQ(Run({"first", "/u"}), 0);
    EXPECT_EQ(Ran(), "/Q /U " + drivers + "\n/Q /U " + drivers + "\n");
}

TEST_F(BridgeSetupRunTest, NothingStartsWithoutTheFolderOrTheInstaller) {
    std::filesystem::remove_all(folder / "Drivers");
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(Ran(), "");
    // Puts the folder back so that the installer is the one thing absent in the second half.
    std::filesystem::create_directories(folder / "Drivers/ADB_Driver");
    std::filesystem::remove(folder / driversetup::InstallerName());
    EXPECT_EQ(Run({"/U"}), 0);
    EXPECT_EQ(Ran(), "");
}

// BridgeSetup waits for the installer to end; the installer's output is BridgeSetup's own,
// its error output goes nowhere, and the debugger line (stderr here) follows the end.
TEST_F(BridgeSetupRunTest, WaitsForTheInstallerAndPassesItsOutputOn) {
    const std::string installer = folder / driversetup::InstallerName();
    // The pause separates the two marks: had BridgeSetup not waited, "ran" would hold "start"
    // alone when it exits.
    testsupport::WriteFile(installer, "#!/bin/sh\nd=$(dirname \"$0\")\necho start >> \"$d/ran\"\nsleep 0.3\n"
                                      "echo \"installer output\"\necho \"installer error\" >&2\necho end >> \"$d/ran\"\n");
    auto out = platform::CreatePipe();
    auto err = platform::CreatePipe();
    platform::SpawnRequest request;
    request.argv = {folder / "BridgeSetup"};
    request.stdout_fd = out->write.Get();
    request.stderr_fd = err->write.Get();
    auto child = platform::ChildProcess::Spawn(request);
    ASSERT_TRUE(child);
    // The test must close its own write ends, because a pipe reports its end only once every
    // writer has closed; otherwise read_all would block forever.
    out->write.Reset();
    err->write.Reset();
    ASSERT_TRUE(child->Wait(30000));
    EXPECT_EQ(Ran(), "start\nend\n");  // the installer had ended when BridgeSetup did
    const auto read_all = [](int fd) {
        std::string text;
        char buffer[512];
        for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(got));
        return text;
    };
    EXPECT_EQ(read_all(out->read.Get()), "installer output\n");
    // An exact comparison, so it also shows that "installer error" did not get through.
    EXPECT_EQ(read_all(err->read.Get()), "Install Adb driver success!\n");
}

}  // namespace
