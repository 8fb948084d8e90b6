#include "tools/tabletsim/SysfsUsbDevice.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>

namespace tabletsim {
namespace {

void WriteAttribute(const std::filesystem::path& folder, const char* name, const std::string& value) {
    std::ofstream(folder / name) << value << '\n';
}

std::string Hex4(std::uint16_t value) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", value);
    return text;
}

}  // namespace

std::string SysfsUsbDevice::DeviceFolder() const { return (std::filesystem::path(root) / "bus/usb/devices" / port).string(); }

void SysfsUsbDevice::Plug() const {
    const std::filesystem::path devices = std::filesystem::path(root) / "bus/usb/devices";
    const auto device = devices / port;
    const auto interface = devices / (port + ":1.0");
    std::filesystem::create_directories(device);
    WriteAttribute(device, "idVendor", Hex4(vendor_id));
    WriteAttribute(device, "idProduct", Hex4(product_id));
    WriteAttribute(device, "serial", serial);
    WriteAttribute(device, "manufacturer", "Ruroz");
    WriteAttribute(device, "bcdDevice", "0310");
    // As the kernel does, each enumeration gets a new device number.
    static std::atomic<int> enumerations{0};
    WriteAttribute(device, "busnum", "1");
    WriteAttribute(device, "devnum", std::to_string(++enumerations));
    if (!product.empty()) WriteAttribute(device, "product", product);
    // The interface folder appears last, whole, so a watcher never sees half of it.
    const auto staging = devices / ("." + port + ":1.0");
    std::filesystem::create_directories(staging);
    WriteAttribute(staging, "bInterfaceClass", "ff");
    WriteAttribute(staging, "bInterfaceSubClass", flashing_mode ? "00" : "42");
    WriteAttribute(staging, "bInterfaceProtocol", flashing_mode ? "00" : "01");
    WriteAttribute(staging, "bInterfaceNumber", "00");
    WriteAttribute(staging, "interface", flashing_mode ? "Flashing Interface" : "ADB Interface");
    std::filesystem::remove_all(interface);  // plugged already: shown anew
    std::filesystem::rename(staging, interface);
}

// Whoever made the sysfs folder may remove it first (the demo at its end): gone is unplugged.
void SysfsUsbDevice::Unplug() const {
    const std::filesystem::path devices = std::filesystem::path(root) / "bus/usb/devices";
    std::error_code ignored;
    std::filesystem::remove_all(devices / (port + ":1.0"), ignored);
    std::filesystem::remove_all(devices / port, ignored);
}

}  // namespace tabletsim
