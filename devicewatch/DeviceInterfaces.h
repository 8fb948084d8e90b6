#pragma once

#include "devicewatch/DeviceInfo.h"

namespace DeviceDetectLibrary {

// Told once of each device that appears and once of each that goes.
class IDeviceWatcherObserver {
public:
    virtual void OnDeviceAppeared(const DeviceInfo& device) = 0;
    virtual void OnDeviceDisappeared(const DeviceInfo& device) = 0;
    virtual ~IDeviceWatcherObserver() = default;
};

// Receives every device an enumeration finds, and the removals (of which only the key counts).
class ICollector {
public:
    virtual void DeviceArrived(const DeviceInfo& device) = 0;
    virtual void DeviceRemoved(const DeviceInfo& device) = 0;
    virtual ~ICollector() = default;
};

// How the notify window passes on the system's notices.
class IDeviceChanged {
public:
    virtual void InterfaceArrived(const InterfaceClassGuid& interface_class) = 0;
    virtual void InterfaceRemoved(const DeviceInfo& device) = 0;  // only key is set
    virtual ~IDeviceChanged() = default;
};

namespace Connection {

class IEnumerator {
public:
    IEnumerator() = default;
    IEnumerator(const IEnumerator&) = delete;
    IEnumerator& operator=(const IEnumerator&) = delete;
    virtual void Enumerate(const DeviceInfo& device) = 0;
    virtual ~IEnumerator() = default;
};

}  // namespace Connection
}  // namespace DeviceDetectLibrary
