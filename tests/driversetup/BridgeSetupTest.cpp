#include "driversetup/BridgeSetup.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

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
    EXPECT_EQ(driversetup::InstallerName(), sizeof(void*) == 8 ? "DPInst64" : "DPInst");
}

// BridgeSetup copied into a folder of its own, beside a driver installer that writes down
// each run's arguments.
class BridgeSetupRunTest : public ::testing::Test {
protected:
    BridgeSetupRunTest() {
        std::filesystem::copy_file(BRIDGE_SETUP_PATH, folder / "BridgeSetup");
        const std::string installer = folder / driversetup::InstallerName();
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
        child->Wait(platform::kInfinite);
        return WEXITSTATUS(*child->WaitStatus());
    }
    std::string Ran() const { return testsupport::ReadFile(folder / "ran"); }

    testsupport::TempFolder folder;
};

TEST_F(BridgeSetupRunTest, InstallsOnceAndRemovesTwice) {
    EXPECT_EQ(Run({}), 0);
    const std::string drivers = folder / "Drivers/ADB_Driver/";
    EXPECT_EQ(Ran(), "/LM /PATH " + drivers + "\n");
    std::filesystem::remove(folder / "ran");
    EXPECT_EQ(Run({"first", "/u"}), 0);
    EXPECT_EQ(Ran(), "/Q /U " + drivers + "\n/Q /U " + drivers + "\n");
}

TEST_F(BridgeSetupRunTest, NothingStartsWithoutTheFolderOrTheInstaller) {
    std::filesystem::remove_all(folder / "Drivers");
    EXPECT_EQ(Run({}), 0);
    EXPECT_EQ(Ran(), "");
    std::filesystem::create_directories(folder / "Drivers/ADB_Driver");
    std::filesystem::remove(folder / driversetup::InstallerName());
    EXPECT_EQ(Run({"/U"}), 0);
    EXPECT_EQ(Ran(), "");
}

}  // namespace
