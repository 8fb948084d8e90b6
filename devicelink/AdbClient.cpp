#include "devicelink/AdbClient.h"

#include "platform/ChildProcess.h"
#include "platform/CommandLine.h"
#include "platform/Diagnostics.h"
#include "shell/common/AppValues.h"
#include "shell/common/ProcessHelpers.h"

namespace devicelink {

CAdbClient::CAdbClient() : adb_path_(shell::App().ExeDir + "adb") {}

CAdbClient::~CAdbClient() { Stop(); }

std::optional<std::string> CAdbClient::RunCommand(const std::string& arguments, int timeout_ms) {
    const std::string command_line = platform::QuoteProgram(adb_path_) + " " + arguments;
    if (!Start(command_line)) {
        platform::OutputDebugString("Run Adb Command: \n" + command_line + "\rFailed\n");
        return std::nullopt;
    }
    // The reader also ends without setting the done event when reading fails; waiting on
    // it as well means no caller waits for output that can no longer come.
    const int woken = platform::WaitForAny({&DoneEvent(), Reader()}, timeout_ms);
    if ((woken != 0 || Cancelled()) && Child()) {
        shell::EnableDebugPrivilege();
        Child()->Terminate();
    }
    // Ending the reader first leaves a text that nothing appends to any more.
    Stop();
    return OutputText();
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

bool IsInstalledOutput(const std::string& output) {
    return output.find("Success") != std::string::npos || output.find("INSTALL_FAILED_ALREADY_EXISTS") != std::string::npos;
}

bool CAdbClient::InstallApk(const std::string& apk_path, int timeout_ms) {
    const auto output = RunCommand("install -r " + platform::QuoteArgument(apk_path), timeout_ms);
    return output && IsInstalledOutput(*output);
}

}  // namespace devicelink
