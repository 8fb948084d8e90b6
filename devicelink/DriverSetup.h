#pragma once

namespace devicelink {

// First-run driver set-up: unless "driver"/"adb" is set in Davira.cfg or RiderIruv.ini, runs
// VoduDedi with the driver file and then BridgeSetup from the program folder, waiting for
// each; marks it done in RiderIruv.ini once BridgeSetup has run.
void SetUpDrivers();

}  // namespace devicelink
