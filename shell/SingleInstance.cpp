#include "shell/SingleInstance.h"

#include "common/AppValues.h"
#include "platform/Diagnostics.h"
#include "platform/ProfileFile.h"
#include "platform/TextCodec.h"

namespace shell {

std::string FindPathArgument(const std::vector<std::string>& args) {
    // Stopping one short of the end keeps args[i + 1] valid: a trailing "-path" yields nothing.
    for (std::size_t i = 0; i + 1 < args.size(); ++i)
        if (platform::EqualsIgnoreAsciiCase(args[i], "-path")) return args[i + 1];
    return {};
}

void ParseCommandLine(const std::vector<std::string>& args, const platform::WindowEndpointClient* other_instance) {
    const std::string path = FindPathArgument(args);
    if (path.empty()) return;
    if (!other_instance) {
        common::App().FirmwarePathArg = path;
        return;
    }
    platform::WritePrivateProfileString("firmware", "path", path, common::App().IniPath);
    other_instance->SendMessage(common::kMsgFirmwarePath, 0, 0);
}

InstanceClaim ClaimSingleInstance(const std::vector<std::string>& args, int find_retry_interval_ms) {
    bool existed = false;
    auto mutex = platform::NamedMutex::Create(common::kAppMutexName, &existed);
    if (!mutex) {
        platform::OutputDebugString(
            "The single-instance lock cannot be made (no private runtime folder); starting without it.\n");
        ParseCommandLine(args, nullptr);
        return {true, nullptr};
    }
    if (!existed) {
        ParseCommandLine(args, nullptr);
        return {true, std::move(mutex)};
    }
    const auto window =
        platform::WindowEndpointClient::FindWithRetries(common::kMainWindowClass, common::kFindWindowRetries, find_retry_interval_ms);
    if (window) {
        window->BringForward();
        ParseCommandLine(args, &*window);
    }
    return {};
}

}  // namespace shell
