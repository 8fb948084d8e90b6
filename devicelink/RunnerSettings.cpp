/*
 * Gives the shared adb path its storage, empty until it is assigned.
 */
#include "devicelink/RunnerSettings.h"

namespace devicelink {

std::string AdbCommandPath;

}  // namespace devicelink
