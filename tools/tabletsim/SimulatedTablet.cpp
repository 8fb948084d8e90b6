#include "tools/tabletsim/SimulatedTablet.h"

#include "tools/tabletsim/AdbDevice.h"
#include "tools/tabletsim/CompanionService.h"

namespace tabletsim {

SimulatedTablet::SimulatedTablet(SimulatedTabletOptions options) : options_(std::move(options)) {
    usb_.root = options_.sysfs_root;
    usb_.port = options_.usb_port;
    usb_.vendor_id = options_.vendor_id;
    usb_.product_id = options_.product_id;
}

SimulatedTablet::~SimulatedTablet() {
    device_.reset();
    companion_.reset();
    if (!options_.sysfs_root.empty()) usb_.Unplug();
}

bool SimulatedTablet::Start() {
    usb_.serial = state_.serial;
    companion_ = std::make_unique<CompanionService>(state_);
    if (!companion_->Start()) return false;
    device_ = std::make_unique<AdbDevice>(state_, companion_->Port(), options_.adb_server_port);
    if (!options_.sysfs_root.empty())
        device_->SetRebootHook([this](bool present) { present ? usb_.Plug() : usb_.Unplug(); });
    if (!device_->Start()) return false;
    Plug();
    return true;
}

void SimulatedTablet::Plug() {
    if (!options_.sysfs_root.empty()) usb_.Plug();
    device_->SetPresent(true);
}

void SimulatedTablet::Unplug() {
    device_->SetPresent(false);
    if (!options_.sysfs_root.empty()) usb_.Unplug();
}

int SimulatedTablet::CompanionPort() const { return companion_->Port(); }

std::string SimulatedTablet::Serial() const { return device_->Serial(); }

}  // namespace tabletsim
