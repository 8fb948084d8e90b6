#include "driversetup/BridgeSetup.h"

#include <cerrno>
#include <cstdio>

#include "platform/ChildProcess.h"
#include "platform/CommandLine.h"
#include "platform/Diagnostics.h"
#include "platform/FileIo.h"
#include "platform/ProgramPaths.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"

namespace driversetup {
namespace {

constexpr const char* kDriverFolder = "Drivers/ADB_Driver/";

void RunAction(DriverAction action, const std::string& setup_folder) {
    const std::string installer = setup_folder + InstallerName();
    const std::string folder = setup_folder + kDriverFolder;
    if (!platform::PathExists(installer) || !platform::IsDirectory(folder)) return;

    const platform::UniqueFd null_device = platform::OpenNullDevice();
    platform::SpawnRequest request;
    request.argv = platform::SplitCommandLine(BridgeCommandLine(action, installer, folder));
    request.stdin_fd = null_device.Get();
    request.stderr_fd = null_device.Get();
    auto child = platform::ChildProcess::Spawn(request);
    if (!child) {
        platform::OutputDebugString(action == DriverAction::Install ? "Install Adb driver failed!\n"
                                                                    : "UnInstall Adb driver failed!\n");
        return;
    }
    child->Wait(platform::kInfinite);
    if (action == DriverAction::Install) platform::OutputDebugString("Install Adb driver success!\n");
}

}  // namespace

std::string BridgeCommandLine(DriverAction action, const std::string& installer, const std::string& driver_folder) {
    return platform::QuoteProgram(installer) + (action == DriverAction::Install ? " /LM /PATH \"" : " /Q /U \"") + driver_folder;
}

std::string InstallerName() { return sizeof(void*) == 8 ? "DPInst64" : "DPInst"; }

int RunBridgeSetup(const std::vector<std::string>& args) {
    const auto folder = platform::ProgramDirectory();
    if (!folder) {
        char line[300];
        std::snprintf(line, sizeof line, "GetModuleFileName Failed, Error Code = %d\n", errno);
        platform::OutputDebugString(line);
        return 0;
    }
    bool remove = false;
    for (const auto& arg : args) remove = remove || platform::EqualsIgnoreAsciiCase(arg, "/U");
    if (remove) {
        RunAction(DriverAction::Remove, *folder);
        RunAction(DriverAction::Remove, *folder);
    } else {
        RunAction(DriverAction::Install, *folder);
    }
    return 0;
}

}  // namespace driversetup
