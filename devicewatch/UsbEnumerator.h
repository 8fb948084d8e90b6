#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devicewatch/DeviceInterfaces.h"
#include "devicewatch/NotifyWindow.h"

namespace DeviceDetectLibrary::Connection {

// Labels the devices of one interface class and hands them to its collector.
class ResultEnumerator final : public IEnumerator {
public:
    ResultEnumerator(std::string type, std::string name, ICollector& collector)
        : type_(std::move(type)), name_(std::move(name)), collector_(collector) {}
    void Enumerate(const DeviceInfo& device) override;

private:
    std::string type_;
    std::string name_;
    ICollector& collector_;
};

inline constexpr const char* kAdbDeviceType = "ADB Device";
inline constexpr const char* kAdbDeviceName = "Android ADB device";

// One watched interface class: its handler and its notice registration.
struct GTPair {
    InterfaceClassGuid guid;
    std::shared_ptr<ResultEnumerator> handler;
    std::unique_ptr<DeviceNotification> notification;
};

// Finds the present devices of the registered interface classes. Releasing it cancels the
// classes' notice registrations.
class UsbEnumerator final : public IEnumerator {
public:
    // Every registered class, in registration order; the argument is not used.
    void Enumerate(const DeviceInfo& unused) override;
    // Each present device of the class goes to the class's handler; a device whose
    // properties cannot be read is left out. Nothing for a class not registered.
    void EnumerateClass(const InterfaceClassGuid& interface_class);
    // Registers for the class's notices at the window; std::runtime_error when that fails.
    void AddClass(const InterfaceClassGuid& interface_class, std::shared_ptr<ResultEnumerator> handler, NotifyWindow& window);

private:
    std::shared_ptr<ResultEnumerator> HandlerOf(const InterfaceClassGuid& interface_class);

    std::mutex lock_;  // registrations are added on the starting thread, read on the window's
    std::vector<GTPair> classes_;
};

}  // namespace DeviceDetectLibrary::Connection
