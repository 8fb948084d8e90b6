#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace DeviceDetectLibrary {

// A device-interface class, the 16 bytes compared whole.
struct InterfaceClassGuid {
    std::array<std::uint8_t, 16> bytes{};
    friend bool operator==(const InterfaceClassGuid&, const InterfaceClassGuid&) = default;
};

// {F72FE0D4-CBCB-407D-8814-9ED673D0DD6B}, laid out as the class identifier is in memory.
inline constexpr InterfaceClassGuid kAdbInterfaceClass{
    {0xD4, 0xE0, 0x2F, 0xF7, 0xCB, 0xCB, 0x7D, 0x40, 0x88, 0x14, 0x9E, 0xD6, 0x73, 0xD0, 0xDD, 0x6B}};

struct DeviceProperties {
    std::string friendlyName;  // empty when the device has none
    std::string path;          // the interface path, letter case as found
    std::string hardwareId;    // the first of the device's hardware ids
    std::string physicalName;  // never filled by the interface enumeration
    std::string description;
};

inline constexpr const char* kUnknownDeviceType = "Unknown device";

// One device: its key (the upper-cased interface path) identifies it.
struct DeviceInfo {
    std::string key;
    std::string type = kUnknownDeviceType;
    std::string name;
    DeviceProperties props;
};

}  // namespace DeviceDetectLibrary
