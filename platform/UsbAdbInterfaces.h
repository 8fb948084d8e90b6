#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// The ADB USB interfaces present now: interfaces of class ff, subclass 42, protocol 01 under
// <sysfs root>/bus/usb/devices. Each is named the way the suite has always named them:
// \\?\usb#vid_XXXX&pid_XXXX#<serial>#{f72fe0d4-cbcb-407d-8814-9ed673d0dd6b}.
struct UsbAdbInterface {
    std::string name;
    std::uint16_t vendor_id = 0;
    std::uint16_t product_id = 0;
    std::string serial;
    std::string sysfs_path;         // the interface's folder
    std::string device_sysfs_path;  // the folder of the USB device it belongs to
};

inline constexpr const char* kAdbInterfaceClassGuid = "{f72fe0d4-cbcb-407d-8814-9ed673d0dd6b}";

// "/sys" unless $DAVIRA_SYSFS_ROOT or a test names another folder (which then holds the same
// layout, bus/usb/devices/...); an empty name ends the test's choice.
std::string UsbSysfsRoot();
void OverrideUsbSysfsRoot(const std::string& root);

std::vector<UsbAdbInterface> ListAdbInterfaces();

// The device properties the suite reads, numbered as the suite has always numbered them.
enum class UsbDeviceProperty { Description = 0, HardwareId = 1, FriendlyName = 12 };

// Absent: the device has no such property (not an error). Unreadable: it has one that cannot
// be read now. Present values may still be empty texts.
enum class UsbPropertyStatus { Present, Absent, Unreadable };

struct UsbPropertyValue {
    UsbPropertyStatus status = UsbPropertyStatus::Absent;
    std::vector<std::string> entries;  // one text, or the list of a multi-text property
};

// Description: the interface's own string; friendly name: the device's product string;
// hardware ids: USB\VID_XXXX&PID_XXXX&REV_XXXX&MI_XX, then the same without REV.
UsbPropertyValue ReadAdbInterfaceProperty(const UsbAdbInterface& adb, UsbDeviceProperty property);

// True when the device node adb opens for the interface's device (/dev/bus/usb/BBB/DDD from
// its bus and device numbers, under the sysfs root's own dev folder when a test names the
// root) is there and this user may not open it for reading and writing.
bool UsbDeviceNodeDenied(const UsbAdbInterface& adb);

// The interface name built from its parts.
std::string AdbInterfaceName(std::uint16_t vendor_id, std::uint16_t product_id, const std::string& serial);

}  // namespace platform
