#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace devicelink {

// The USB vendor ids adb knows without adb_usb.ini, in the order they are checked.
inline constexpr unsigned kBuiltinAdbVendorIds[] = {
    0x18D1, 0x8087, 0x0BB4, 0x04E8, 0x22B8, 0x1004, 0x12D1, 0x0502, 0x0FCE, 0x0489, 0x413C, 0x0955,
    0x091E, 0x04DD, 0x19D2, 0x0482, 0x10A9, 0x05C6, 0x2257, 0x0409, 0x04DA, 0x0930, 0x1F53, 0x2116,
    0x0B05, 0x0471, 0x0451, 0x0F1C, 0x0414, 0x2420, 0x1219, 0x1BBB, 0x2006, 0x17EF, 0xE040, 0x24E3,
    0x1D4D, 0x0E79, 0x1662, 0x04C5, 0x25E3, 0x0408, 0x2314, 0x054C, 0x1949, 0x1EBF, 0x2237, 0x2340,
};

// A bounded wait for adb's short answers (get-state, devices, forward), so no caller can hang
// on an adb that never answers.
inline constexpr int kOwnPipeRunTimeoutMs = 30000;

int CountAdbInterfaces();
// Start-up: registers the vendor id of every ADB interface present now.
void RegisterPresentAdbVendors();
// Appends the id to ~/.android/adb_usb.ini unless it is built in, out of range or already there.
void RegisterAdbVendorId(unsigned vendor_id);
// The hexadecimal id between the first "vid_" and the next "&" of a device name (any case).
std::optional<unsigned> VendorIdFromDeviceName(std::string_view device_name);
std::optional<std::string> AdbUsbIniPath();

// What `adb get-state` would print, from the server's answer over its socket: the state and a
// line feed, or "error: <reason>\n"; empty when no server answers.
std::string AdbGetState();
// True when the adb server lists a tablet in the state "device" (one socket round trip).
bool IsDeviceOnline();

}  // namespace devicelink
