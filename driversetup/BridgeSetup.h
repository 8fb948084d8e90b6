#pragma once

#include <string>
#include <vector>

namespace driversetup {

enum class DriverAction { Install, Remove };

// The driver installer's command line; the folder's opening quote stays unclosed so its
// trailing separator is not read as an escape of a closing quote.
std::string BridgeCommandLine(DriverAction action, const std::string& installer, const std::string& driver_folder);

// The driver installer for this system: the 64-bit one on a 64-bit system.
std::string InstallerName();

// Installs the ADB driver from <setup folder>/Drivers/ADB_Driver/ (removes it, twice, when an
// argument is "/U" in any case) by running the driver installer beside this program and
// waiting for it. Always returns 0.
int RunBridgeSetup(const std::vector<std::string>& args);

}  // namespace driversetup
