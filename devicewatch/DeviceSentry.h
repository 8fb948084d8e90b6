#pragma once

#include <string>
#include <vector>

namespace DeviceDetectLibrary {

// Present while a watcher runs (and while a "stop" looks for one).
inline constexpr const char* kSentryMutexName = "E1513390-B092-448d-949E-9ACEC74F33C1";
// How a "stop" looks for the running watcher's notify window.
inline constexpr int kStopFindRetries = 5;
inline constexpr int kStopFindIntervalMs = 100;

// The console program: "start" watches ADB devices until a character arrives on the input
// (or a "stop" closes its notify window); "stop" closes a running watcher's notify window.
// argv[0] is the program. Exit code 0, or 1 when the watching could not start.
int RunDeviceSentry(const std::vector<std::string>& argv);

}  // namespace DeviceDetectLibrary
