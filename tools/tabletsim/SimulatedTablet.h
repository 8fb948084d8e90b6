#pragma once

#include <memory>
#include <string>

#include "tools/tabletsim/SysfsUsbDevice.h"
#include "tools/tabletsim/TabletState.h"

namespace tabletsim {

class AdbDevice;
class CompanionService;

struct SimulatedTabletOptions {
    int adb_server_port = 5037;
    std::string sysfs_root;  // empty: no USB interface is shown
    std::string usb_port = "1-1";
    std::uint16_t vendor_id = 0x2207;
    std::uint16_t product_id = 0x0006;
};

// A whole simulated tablet: its state, its companion service, its adb device end and its
// USB interface. Plugged in once started.
class SimulatedTablet {
public:
    explicit SimulatedTablet(SimulatedTabletOptions options);
    ~SimulatedTablet();

    bool Start();
    void Plug();
    void Unplug();

    TabletState& State() { return state_; }
    AdbDevice& Device() { return *device_; }
    int CompanionPort() const;
    std::string Serial() const;

private:
    SimulatedTabletOptions options_;
    TabletState state_;
    SysfsUsbDevice usb_;
    std::unique_ptr<CompanionService> companion_;
    std::unique_ptr<AdbDevice> device_;
};

}  // namespace tabletsim
