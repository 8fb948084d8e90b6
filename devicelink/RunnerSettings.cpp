/*
 * Holds the process-wide shutdown flag and adb path for child-process runners.
 */
#include "devicelink/RunnerSettings.h"

namespace devicelink {

std::atomic<bool> ShuttingDown{false};
std::string AdbCommandPath;

}  // namespace devicelink
