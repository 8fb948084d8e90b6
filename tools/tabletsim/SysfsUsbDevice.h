#pragma once

#include <cstdint>
#include <string>

namespace tabletsim {

// A USB device under a test sysfs root, laid out as the kernel does: bus/usb/devices/<port>
// and its interface <port>:1.0. A tablet's has one ADB interface (class ff, subclass 42,
// protocol 01); in its flashing mode the tablet shows another product with a vendor interface
// (ff/00/00) and no ADB interface, through which a flashing plug-in talks to it: the
// simulation's stand-in for that talk is a file the plug-in writes into the device's folder.
struct SysfsUsbDevice {
    static constexpr std::uint16_t kFlashModeProductId = 0xefe0;
    static constexpr const char* kFlashDoneFile = "flash-done";

    std::string root;
    std::string port = "1-1";
    std::uint16_t vendor_id = 0x2207;
    std::uint16_t product_id = 0x0006;
    std::string serial = "SIM0001";
    std::string product = "SimTab";  // empty: the device has no product string
    bool flashing_mode = false;

    std::string DeviceFolder() const;

    void Plug() const;
    void Unplug() const;
};

}  // namespace tabletsim
