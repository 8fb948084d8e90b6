#pragma once

namespace shell {

// How long the start waits for each driver helper: one that asks the user (a password for the
// udev rules) gets time, one that hangs does not keep the program from starting.
inline constexpr int kDriverHelperWaitMs = 120 * 1000;

// First-run driver set-up: unless "driver"/"adb" is set in Davira.cfg or RiderIruv.ini, runs
// VoduDedi with the driver file and then BridgeSetup from the program folder, waiting for
// each at most wait_ms; marks it done in RiderIruv.ini once BridgeSetup has ended. A helper
// still running then is left to finish by itself, and the set-up is tried again next start.
void SetUpDrivers(int wait_ms = kDriverHelperWaitMs);

}  // namespace shell
