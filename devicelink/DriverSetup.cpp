#include "devicelink/DriverSetup.h"

#include <string>
#include <vector>

#include "common/AppValues.h"
#include "platform/ChildProcess.h"
#include "platform/ProfileFile.h"

namespace devicelink {
namespace {

constexpr const char* kDriverFile = "./Drivers/QX_Driver/usbdrv.inf";

// Starts a program from the program folder and waits for it; false when it could not start.
bool RunAndWait(std::vector<std::string> argv) {
    platform::SpawnRequest request;
    request.argv = std::move(argv);
    request.working_directory = shell::App().ExeDir;
    auto child = platform::ChildProcess::Spawn(request);
    if (!child) return false;
    child->Wait(platform::kInfinite);
    return true;
}

}  // namespace

void SetUpDrivers() {
    const auto& app = shell::App();
    if (platform::GetPrivateProfileInt("driver", "adb", 0, app.CfgPath) != 0 ||
        platform::GetPrivateProfileInt("driver", "adb", 0, app.IniPath) != 0)
        return;
    RunAndWait({app.ExeDir + "VoduDedi", kDriverFile});
    if (RunAndWait({app.ExeDir + "BridgeSetup"})) platform::WritePrivateProfileString("driver", "adb", "1", app.IniPath);
}

}  // namespace devicelink
