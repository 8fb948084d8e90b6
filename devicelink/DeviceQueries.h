#pragma once

#include <cstdint>
#include <string>

#include "devicelink/ADBSocketMan.h"

namespace devicelink {

// What the companion says of the tablet.
struct DeviceDetails {
    std::string mode, android_version, kernel_version, manufacturer, mac_address;
};

// Sizes in kilobytes.
struct StorageFigures {
    std::uint32_t internal_total = 0, internal_free = 0, sd_total = 0, sd_free = 0;
    // The tablet did not say (its reply lacked the figure, or it could not be asked): the view
    // shows the figure as unknown. No SD card is a known 0.
    bool internal_unknown = false, sd_unknown = false;
};

inline constexpr int kDeviceInfoConnectFailed = 906;
inline constexpr int kDeviceInfoRequestFailed = 912;
inline constexpr int kDeviceInfoNotLoaded = 922;
inline constexpr int kDeviceInfoNoElement = 928;
inline constexpr int kStorageConnectFailed = 959;
inline constexpr int kStorageRequestFailed = 965;
inline constexpr int kStorageNotLoaded = 975;
inline constexpr int kStorageNoElement = 981;

// One "LGetDeviceInfo" cycle; on success the details are also kept in the channel.
int GetDeviceInfo(ADBSocketMan& channel, DeviceDetails& details);
// One "LGetStorageInfo" cycle; a size the reply lacks keeps its value.
int GetStorageInfo(ADBSocketMan& channel, StorageFigures& figures);

// A decimal number as the companion writes sizes: blanks, a sign, digits; 0 without digits.
// The low 32 bits of the 64-bit value are kept.
std::uint32_t SizeFromText(const std::string& text);

}  // namespace devicelink
