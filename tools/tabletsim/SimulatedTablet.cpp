/*
 * Runs one simulated tablet by tying its state, companion service, adb device and sysfs USB
 * folders together. Start builds the services and plugs the tablet in. When the adb device then
 * asks for flashing mode, the flashing USB device is shown on the same port, and a watcher thread
 * brings the normal one back once the done file appears. flash_lock_ guards that change and the
 * watcher's handle.
 */
#include "tools/tabletsim/SimulatedTablet.h"

#include <filesystem>

#include "tools/tabletsim/AdbDevice.h"
#include "tools/tabletsim/CompanionService.h"

namespace tabletsim {

SimulatedTablet::SimulatedTablet(SimulatedTabletOptions options) : options_(std::move(options)) {
    usb_.root = options_.sysfs_root;
    usb_.port = options_.usb_port;
    usb_.vendor_id = options_.vendor_id;
    usb_.product_id = options_.product_id;
    // A copy, so both share one root and port, and plugging one in writes over the other's entry.
    flashing_usb_ = usb_;
    flashing_usb_.product_id = SysfsUsbDevice::kFlashModeProductId;
    flashing_usb_.flashing_mode = true;
    flashing_usb_.product = "SimTab Flashing Mode";
    state_.UseProfile(options_.profile);
}

SimulatedTablet::~SimulatedTablet() {
    // The watcher uses device_, so it has to be joined before device_ is destroyed.
    LeaveFlashingMode();
    device_.reset();
    companion_.reset();
    if (!options_.sysfs_root.empty()) usb_.Unplug();
}

bool SimulatedTablet::Start() {
    // Read here and not in the constructor, so a serial set through State() before Start still
    // counts.
    usb_.serial = state_.serial;
    // The card's folder where df shows its volume (Android 6 on), empty until files go there.
    if (state_.sd_total_kb > 0 && state_.profile != TabletProfile::kLegacy) state_.MakeFolder(kSdCardFolder);
    companion_ = std::make_unique<CompanionService>(state_);
    if (!companion_->Start()) return false;
    device_ = std::make_unique<AdbDevice>(state_, companion_->Port(), options_.adb_server_port);
    if (!options_.sysfs_root.empty()) {
        // Both hooks are set before device_->Start(), so a reboot command cannot arrive without
        // them.
        device_->SetRebootHook([this](bool present) { present ? usb_.Plug() : usb_.Unplug(); });
        device_->SetFlashModeHook([this] { EnterFlashingMode(); });
    }
    if (!device_->Start()) return false;
    Plug();
    return true;
}

void SimulatedTablet::Plug() {
    LeaveFlashingMode();
    if (!options_.sysfs_root.empty()) usb_.Plug();
    device_->SetPresent(true);
}

void SimulatedTablet::Unplug() {
    LeaveFlashingMode();
    device_->SetPresent(false);
    if (!options_.sysfs_root.empty()) usb_.Unplug();
}

void SimulatedTablet::EnterFlashingMode() {
    std::lock_guard guard(flash_lock_);
    if (flashing_) return;
    if (flash_watch_.joinable()) flash_watch_.join();  // the last flash's watcher, already over
    // A done file left from an earlier flash would end this one at the watcher's first look.
    std::filesystem::remove(std::filesystem::path(flashing_usb_.DeviceFolder()) / SysfsUsbDevice::kFlashDoneFile);
    flashing_usb_.Plug();
    flashing_ = true;
    flash_watch_stop_.Reset();
    flash_watch_ = std::thread([this] { WatchFlash(); });
}

// The plug-in's report of a finished flash: the tablet starts again as a normal tablet.
void SimulatedTablet::WatchFlash() {
    const auto done = std::filesystem::path(flashing_usb_.DeviceFolder()) / SysfsUsbDevice::kFlashDoneFile;
    while (!platform::WaitFor(flash_watch_stop_, 50)) {
        if (!std::filesystem::exists(done)) continue;
        std::lock_guard guard(flash_lock_);
        if (!flashing_) return;
        flashing_usb_.Unplug();
        flashing_ = false;
        usb_.Plug();
        device_->SetPresent(true);
        return;
    }
}

void SimulatedTablet::LeaveFlashingMode() {
    flash_watch_stop_.Set();
    std::thread watcher;
    {
        std::lock_guard guard(flash_lock_);
        // Taking the handle out under the lock leaves one caller to join it.
        watcher = std::move(flash_watch_);
    }
    if (watcher.joinable()) watcher.join();  // it may be taking the lock to end the flash
    std::lock_guard guard(flash_lock_);
    // The watcher may have ended the flash before it stopped; then the normal device is already
    // back and nothing is left to undo.
    if (!flashing_) return;
    flashing_usb_.Unplug();
    flashing_ = false;
}

// Needs an earlier Start, as companion_ is null until then.
int SimulatedTablet::CompanionPort() const { return companion_->Port(); }

std::string SimulatedTablet::Serial() const { return device_->Serial(); }

}  // namespace tabletsim
