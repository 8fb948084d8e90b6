#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace common {

// Process names compare by executable file name, without a ".exe" ending and without
// regard to ASCII case. Only this user's processes are ever looked at or ended.

// Running processes other than the caller with that executable name.
int CountProcessesByName(std::string_view name);

// Ends the adb processes this program started itself (its children named adb, or whose name
// with ".exe" put back contains "adb.exe"): the user's own adb clients, an IDE's session and
// the adb server are other programs' and are left alone.
void KillAdbProcesses();
bool IsAdbProcessName(std::string_view name);
// Ends this program's own children whose name matches; "TerminateProcess Fail.\n" for each
// failure.
void KillChildrenMatching(const std::function<bool(std::string_view)>& matches);

// Killing this user's processes needs no extra right on Linux, so there is nothing to
// enable: always true.
bool EnableDebugPrivilege();

// Starts the program (argv of its path alone, no shell) in its own session without waiting,
// in `working_directory` (empty: ours); inherits our standard handles. False for an empty
// path or a program that cannot be started.
bool LaunchDetached(const std::string& program_path, const std::string& working_directory = {});

}  // namespace common
