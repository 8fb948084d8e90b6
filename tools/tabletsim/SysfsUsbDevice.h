#pragma once

#include <cstdint>
#include <string>

namespace tabletsim {

// A USB device with one ADB interface (class ff, subclass 42, protocol 01) under a test sysfs
// root, laid out as the kernel does: bus/usb/devices/<port> and <port>:1.0.
struct SysfsUsbDevice {
    std::string root;
    std::string port = "1-1";
    std::uint16_t vendor_id = 0x2207;
    std::uint16_t product_id = 0x0006;
    std::string serial = "SIM0001";
    std::string product = "SimTab";  // empty: the device has no product string

    void Plug() const;
    void Unplug() const;
};

}  // namespace tabletsim
