#include "common/ProcessHelpers.h"

#include "platform/ChildProcess.h"
#include "platform/Diagnostics.h"
#include "platform/ProcessList.h"
#include "platform/TextCodec.h"

namespace common {
namespace {

std::string_view WithoutExe(std::string_view name) {
    if (name.size() >= 4 && platform::EqualsIgnoreAsciiCase(name.substr(name.size() - 4), ".exe"))
        name.remove_suffix(4);
    return name;
}

}  // namespace

int CountProcessesByName(std::string_view name) {
    const std::string_view wanted = WithoutExe(name);
    int count = 0;
    for (const auto& process : platform::ListOwnProcesses())
        if (process.pid != platform::CurrentProcessId() && platform::EqualsIgnoreAsciiCase(WithoutExe(process.name), wanted)) ++count;
    return count;
}

bool IsAdbProcessName(std::string_view name) {
    // With ".exe" put back, the search finds names ending in "adb": "adb" and "myadb" match, while
    // "adbd" becomes "adbd.exe" and does not.
    return (platform::AsciiLower(WithoutExe(name)) + ".exe").find("adb.exe") != std::string::npos;
}

// A child of ours cannot be reaped (so its pid not reused) before we wait for it: its parent
// field names us for as long as it runs.
void KillChildrenMatching(const std::function<bool(std::string_view)>& matches) {
    const pid_t self = platform::CurrentProcessId();
    for (const auto& process : platform::ListOwnProcesses()) {
        if (process.parent != self || !matches(process.name)) continue;
        EnableDebugPrivilege();
        if (!platform::KillProcess(process)) platform::OutputDebugString("TerminateProcess Fail.\n");
    }
}

void KillAdbProcesses() { KillChildrenMatching(IsAdbProcessName); }

bool EnableDebugPrivilege() { return true; }

bool LaunchDetached(const std::string& program_path, const std::string& working_directory) {
    if (program_path.empty()) return false;
    platform::SpawnRequest request;
    request.argv = {program_path};
    request.working_directory = working_directory;
    request.own_session = true;
    return platform::ChildProcess::Spawn(request) != nullptr;
}

}  // namespace common
