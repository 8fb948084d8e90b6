/*
 * Lists the present devices of a registered class, reads their properties and sends each through
 * the class's ResultEnumerator to the collector. A class must have been added before it can be
 * enumerated. Errors are caught at two levels: a device that cannot be read is skipped, while a
 * failed listing ends the pass without reaching the caller. The lock covers the class list only
 * and is free while devices are read and handlers run.
 */
#include "devicewatch/UsbEnumerator.h"

#include <stdexcept>

#include "platform/TextCodec.h"
#include "platform/UsbAdbInterfaces.h"

namespace DeviceDetectLibrary::Connection {
namespace {

// The present interfaces of a class; the system tells of ADB interfaces only.
std::vector<platform::UsbAdbInterface> PresentInterfaces(const InterfaceClassGuid& interface_class) {
    if (interface_class == kAdbInterfaceClass) return platform::ListAdbInterfaces();
    return {};
}

// A property that the device lacks is an empty text; one that cannot be read, or reads
// empty, costs the device its report.
std::string ReadDeviceProperty(const platform::UsbAdbInterface& adb, platform::UsbDeviceProperty property) {
    const platform::UsbPropertyValue value = platform::ReadAdbInterfaceProperty(adb, property);
    switch (value.status) {
        case platform::UsbPropertyStatus::Absent: return "";
        case platform::UsbPropertyStatus::Unreadable: throw std::runtime_error("Can't get Device Registry Property");
        case platform::UsbPropertyStatus::Present: break;
    }
    // Only the first entry is used: of the hardware ids A and B, A is reported.
    if (value.entries.empty() || value.entries.front().empty()) throw std::runtime_error("Device Registry Property is empty");
    return value.entries.front();
}

// A throw from one of the three reads gives up the whole record, so no half-filled one is
// reported.
DeviceProperties ReadProperties(const platform::UsbAdbInterface& adb) {
    DeviceProperties props;
    props.path = adb.name;
    props.friendlyName = ReadDeviceProperty(adb, platform::UsbDeviceProperty::FriendlyName);
    props.description = ReadDeviceProperty(adb, platform::UsbDeviceProperty::Description);
    props.hardwareId = ReadDeviceProperty(adb, platform::UsbDeviceProperty::HardwareId);
    return props;
}

}  // namespace

void ResultEnumerator::Enumerate(const DeviceInfo& device) {
    // The class's fixed name replaces the friendly name that EnumerateClass put in; that one stays
    // readable in props.friendlyName.
    DeviceInfo labelled = device;
    labelled.type = type_;
    labelled.name = name_;
    collector_.DeviceArrived(labelled);
}

void UsbEnumerator::Enumerate(const DeviceInfo&) {
    // The classes are copied out first because EnumerateClass takes the same lock through
    // HandlerOf, and a std::mutex must not be locked twice by one thread.
    std::vector<InterfaceClassGuid> registered;
    {
        std::lock_guard guard(lock_);
        for (const auto& pair : classes_) registered.push_back(pair.guid);
    }
    for (const auto& interface_class : registered) EnumerateClass(interface_class);
}

// The first match wins. The shared pointer keeps the handler alive after the lock is released.
std::shared_ptr<ResultEnumerator> UsbEnumerator::HandlerOf(const InterfaceClassGuid& interface_class) {
    std::lock_guard guard(lock_);
    for (const auto& pair : classes_)
        if (pair.guid == interface_class) return pair.handler;
    return nullptr;
}

void UsbEnumerator::EnumerateClass(const InterfaceClassGuid& interface_class) {
    const auto handler = HandlerOf(interface_class);
    if (!handler) return;
    try {
        // Everything is read before the first device is handed on, so a pass that fails while
        // listing reports none of them.
        std::vector<DeviceProperties> found;
        for (const auto& adb : PresentInterfaces(interface_class)) {
            try {
                found.push_back(ReadProperties(adb));
            } catch (const std::runtime_error&) {
                // this one device stays unreported; the others go on
            }
        }
        for (const auto& props : found) {
            DeviceInfo device;
            // Upper-cased to match the key a removal notice carries; props.path keeps the letter
            // case as found.
            device.key = platform::AsciiUpper(props.path);
            device.name = props.friendlyName;
            device.props = props;
            handler->Enumerate(device);
        }
    } catch (const std::exception&) {
        // a failed enumeration waits for the next notice
    }
}

void UsbEnumerator::AddClass(const InterfaceClassGuid& interface_class, std::shared_ptr<ResultEnumerator> handler, NotifyWindow& window) {
    // Registering first means a refusal leaves the class list unchanged. A notice that comes
    // before the class is stored finds no handler and is dropped, so the caller has to enumerate
    // after adding, as DeviceWatcher::Start does.
    auto notification = window.RegisterDeviceNotification(interface_class);
    if (!notification) throw std::runtime_error("Can not register device notify");
    std::lock_guard guard(lock_);
    classes_.push_back(GTPair{interface_class, std::move(handler), std::move(notification)});
}

}  // namespace DeviceDetectLibrary::Connection
