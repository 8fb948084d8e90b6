#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "devicewatch/DeviceInterfaces.h"
#include "devicewatch/NotifyWindow.h"
#include "devicewatch/UsbEnumerator.h"

namespace DeviceDetectLibrary {

// The present devices, each reported to the observer once when it appears and once when it
// goes. The observer runs under the watcher's lock, on the thread that found the change.
class ADeviceWatcher : public ICollector, public IDeviceChanged {
public:
    explicit ADeviceWatcher(IDeviceWatcherObserver& observer) : observer_(observer) {}
    ADeviceWatcher(const ADeviceWatcher&) = delete;
    ADeviceWatcher& operator=(const ADeviceWatcher&) = delete;

    void DeviceArrived(const DeviceInfo& device) override;
    // The observer sees the record as it arrived.
    void DeviceRemoved(const DeviceInfo& device) override;

private:
    std::mutex lock_;
    std::map<std::string, DeviceInfo> present_;
    IDeviceWatcherObserver& observer_;
};

// Watches the ADB interface class: Start reports what is present and listens for changes.
class DeviceWatcher final : public ADeviceWatcher {
public:
    explicit DeviceWatcher(IDeviceWatcherObserver& observer) : ADeviceWatcher(observer) {}
    ~DeviceWatcher() override;

    // std::runtime_error when the notify window or the class registration cannot be had.
    void Start();
    void Stop();
    // Signalled once the started watcher's notify window has closed (also when another
    // process closed it); null when not started.
    platform::Waitable* NotifyWindowClosed();

    void InterfaceArrived(const InterfaceClassGuid& interface_class) override;
    void InterfaceRemoved(const DeviceInfo& device) override;

private:
    std::unique_ptr<NotifyWindow> window_;
    std::mutex enumerator_lock_;  // the window's thread reads what Start writes
    std::shared_ptr<Connection::UsbEnumerator> enumerator_;
};

}  // namespace DeviceDetectLibrary
