#include "devicelink/AdbClient.h"

#include "common/AppValues.h"
#include "common/ProcessHelpers.h"
#include "platform/ChildProcess.h"
#include "platform/CommandLine.h"
#include "platform/Diagnostics.h"
#include "platform/TextCodec.h"

namespace devicelink {

CAdbClient::CAdbClient() : adb_path_(shell::App().ExeDir + "adb") {}

CAdbClient::~CAdbClient() { Stop(); }

std::optional<std::string> CAdbClient::RunCommand(const std::string& arguments, int timeout_ms) {
    const std::string command_line = platform::QuoteProgram(adb_path_) + " " + arguments;
    auto output = RunToEnd(command_line, timeout_ms);
    if (!output) platform::OutputDebugString("Run Adb Command: \n" + command_line + "\rFailed\n");
    return output;
}

bool CAdbClient::RestartServer() {
    RunCommand("kill-server", kKillServerTimeoutMs);
    if (shell::CountProcessesByName("adb") > 1) shell::KillAdbProcesses();
    platform::SpawnRequest request;
    request.argv = {adb_path_, "start-server"};
    request.working_directory = shell::App().ExeDir;
    request.own_session = true;
    return platform::ChildProcess::Spawn(request) != nullptr;
}

bool IsInstalledOutput(std::string_view output) {
    constexpr std::string_view kFailure = "Failure [";
    bool installed = false;
    while (!output.empty()) {
        std::string_view line = platform::TakeLine(output);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line == "Success") {
            installed = true;
        } else if (const auto at = line.find(kFailure); at != std::string_view::npos) {
            const std::string_view reason = line.substr(at + kFailure.size());
            installed = reason.substr(0, reason.find_first_of(":]")) == "INSTALL_FAILED_ALREADY_EXISTS";
        }
    }
    return installed;
}

bool CAdbClient::InstallApk(const std::string& apk_path, int timeout_ms) {
    const auto output = RunCommand("install -r " + platform::QuoteArgument(apk_path), timeout_ms);
    return output && IsInstalledOutput(*output);
}

}  // namespace devicelink
