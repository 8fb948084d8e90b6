#pragma once

#include <memory>

#include "tests/support/RealAdb.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace testsupport {

// A simulated tablet of this profile on this adb server, started and listed as a device; null
// when it did not come up.
inline std::unique_ptr<tabletsim::SimulatedTablet> StartTabletOn(const RealAdb& adb, tabletsim::TabletProfile profile) {
    tabletsim::SimulatedTabletOptions options;
    options.adb_server_port = adb.ServerPort();
    options.profile = profile;
    auto tablet = std::make_unique<tabletsim::SimulatedTablet>(options);
    if (!tablet->Start() || !adb.WaitForDevices({tablet->Serial() + "\tdevice"})) return nullptr;
    return tablet;
}

}  // namespace testsupport
