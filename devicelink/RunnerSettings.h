#pragma once

#include <atomic>
#include <string>

namespace devicelink {

// Set when the user closes RiderIruv; from then on no runner starts a child. Never cleared.
extern std::atomic<bool> ShuttingDown;

// ExeDir + "adb", set once during start-up before any worker exists.
extern std::string AdbCommandPath;

}  // namespace devicelink
