#include "shell/FirstRunDrivers.h"

#include <string>
#include <vector>

#include "common/AppValues.h"
#include "platform/ChildProcess.h"
#include "platform/ProfileFile.h"

namespace shell {
namespace {

constexpr const char* kDriverFile = "./Drivers/QX_Driver/usbdrv.inf";

// Starts a program from the program folder and waits for it at most wait_ms; true when it
// started and ended within that time.
bool RunAndWait(std::vector<std::string> argv, int wait_ms) {
    platform::SpawnRequest request;
    request.argv = std::move(argv);
    request.working_directory = common::App().ExeDir;
    auto child = platform::ChildProcess::Spawn(request);
    return child && child->Wait(wait_ms);
}

}  // namespace

void SetUpDrivers(int wait_ms) {
    const auto& app = common::App();
    if (platform::GetPrivateProfileInt("driver", "adb", 0, app.CfgPath) != 0 ||
        platform::GetPrivateProfileInt("driver", "adb", 0, app.IniPath) != 0)
        return;
    RunAndWait({app.ExeDir + "VoduDedi", kDriverFile}, wait_ms);
    if (RunAndWait({app.ExeDir + "BridgeSetup"}, wait_ms)) platform::WritePrivateProfileString("driver", "adb", "1", app.IniPath);
}

}  // namespace shell
