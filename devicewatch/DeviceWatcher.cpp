/*
 * Turns enumeration results and window notices into single appeared and disappeared calls. An
 * arrival notice names only a class, so InterfaceArrived enumerates that class again and the
 * results come back to DeviceArrived, where present_ drops the devices already known. The starting
 * thread and the window's thread can both take this path.
 */
#include "devicewatch/DeviceWatcher.h"

namespace DeviceDetectLibrary {

void ADeviceWatcher::DeviceArrived(const DeviceInfo& device) {
    std::lock_guard guard(lock_);
    if (present_.count(device.key)) return;
    present_.emplace(device.key, device);
    observer_.OnDeviceAppeared(device);
}

void ADeviceWatcher::DeviceRemoved(const DeviceInfo& device) {
    std::lock_guard guard(lock_);
    const auto found = present_.find(device.key);
    if (found == present_.end()) return;
    // The observer gets the stored record by reference, so the erase must come after the call.
    observer_.OnDeviceDisappeared(found->second);
    present_.erase(found);
}

DeviceWatcher::~DeviceWatcher() { Stop(); }

void DeviceWatcher::Start() {
    if (!window_) window_ = std::make_unique<NotifyWindow>(*this);
    auto enumerator = std::make_shared<Connection::UsbEnumerator>();
    {
        std::lock_guard guard(enumerator_lock_);
        enumerator_ = enumerator;
    }
    enumerator->AddClass(kAdbInterfaceClass,
                         std::make_shared<Connection::ResultEnumerator>(Connection::kAdbDeviceType, Connection::kAdbDeviceName, *this),
                         *window_);
    // Enumerating after registering leaves no gap: a device plugged in between may be found twice
    // but is reported once.
    enumerator->Enumerate(DeviceInfo{});
}

void DeviceWatcher::Stop() {
    // Joins the window's thread first, so no notice is still using the enumerator when it is
    // released.
    window_.reset();
    std::lock_guard guard(enumerator_lock_);
    enumerator_.reset();
}

platform::Waitable* DeviceWatcher::NotifyWindowClosed() { return window_ ? &window_->Closed() : nullptr; }

void DeviceWatcher::InterfaceArrived(const InterfaceClassGuid& interface_class) {
    std::shared_ptr<Connection::UsbEnumerator> enumerator;
    {
        std::lock_guard guard(enumerator_lock_);
        // The copy keeps the enumerator alive while it works outside the lock.
        enumerator = enumerator_;
    }
    if (enumerator) enumerator->EnumerateClass(interface_class);
}

void DeviceWatcher::InterfaceRemoved(const DeviceInfo& device) { DeviceRemoved(device); }

}  // namespace DeviceDetectLibrary
