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
    std::string sysfs_path;  // the interface's folder
};

inline constexpr const char* kAdbInterfaceClassGuid = "{f72fe0d4-cbcb-407d-8814-9ed673d0dd6b}";

// "/sys" unless $DAVIRA_SYSFS_ROOT or a test names another folder (which then holds the same
// layout, bus/usb/devices/...); an empty name ends the test's choice.
std::string UsbSysfsRoot();
void OverrideUsbSysfsRoot(const std::string& root);

std::vector<UsbAdbInterface> ListAdbInterfaces();

// The interface name built from its parts.
std::string AdbInterfaceName(std::uint16_t vendor_id, std::uint16_t product_id, const std::string& serial);

}  // namespace platform
