#pragma once

#include <string>

namespace devicelink {


// ExeDir + "adb", set once during start-up before any worker exists.
extern std::string AdbCommandPath;

}  // namespace devicelink
