#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/Waitable.h"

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
    TabletProfile profile = TabletProfile::kClassic;
};

// A whole simulated tablet: its state, its companion service, its adb device end and its
// USB interface. Plugged in once started. After "reboot efex" it shows its flashing-mode USB
// device (no adb) until a flashing plug-in reports a finished flash, or until it is plugged
// in again; then it is a normal tablet once more.
class SimulatedTablet {
public:
    explicit SimulatedTablet(SimulatedTabletOptions options);
    ~SimulatedTablet();

    bool Start();
    // Also ends the flashing mode.
    void Plug();
    void Unplug();
    bool InFlashingMode() const { return flashing_; }

    TabletState& State() { return state_; }
    AdbDevice& Device() { return *device_; }
    int CompanionPort() const;
    std::string Serial() const;

private:
    void EnterFlashingMode();
    void LeaveFlashingMode();
    void WatchFlash();

    SimulatedTabletOptions options_;
    TabletState state_;
    SysfsUsbDevice usb_, flashing_usb_;
    std::mutex flash_lock_;
    std::atomic<bool> flashing_{false};
    platform::Event flash_watch_stop_{true};
    std::thread flash_watch_;
    std::unique_ptr<CompanionService> companion_;
    std::unique_ptr<AdbDevice> device_;
};

}  // namespace tabletsim
