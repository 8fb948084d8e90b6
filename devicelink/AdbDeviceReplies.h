#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/DeviceQueries.h"

namespace devicelink {

// Readers of what a tablet's own tools print, for the route that has nothing but adb. Each
// takes the whole output and does no I/O.

// `getprop`: "[key]: [value]" lines; a value may run over several lines (the line that ends
// it ends with "]"), lines may end in CR LF, and anything else (a header, a warning) is skipped.
std::map<std::string, std::string> ReadGetprop(std::string_view output);

// `df` (toolbox on Android 4-6, toybox from 7, "-h" or 1K blocks): the internal storage
// (/data) and the shared or SD storage (a removable /storage/XXXX-XXXX first, else
// /storage/emulated, /storage/sdcard0, /sdcard or /mnt/sdcard) in kilobytes. Lines the shell
// user may not read ("…: Permission denied") and the last line without a newline are handled.
// Nothing when no /data line is found.
std::optional<StorageFigures> ReadDf(std::string_view output);
// A removable card's volume id, as its folder under /storage is named: a vfat or exfat serial
// ("3A4B-1C2D").
bool IsRemovableVolumeId(std::string_view name);

// A size as df prints it: "76K", "27G", "800.0M", "0", or 1K blocks when it has no unit.
std::optional<std::uint64_t> DfSizeKb(std::string_view text);

// One line of `adb devices` / "host:devices": the serial and its state ("device",
// "unauthorized", "offline", "no permissions (…); see […]", "recovery").
struct ListedDevice {
    std::string serial, state;
};
std::vector<ListedDevice> ReadDeviceList(std::string_view output);

// Why a listed tablet cannot be used yet, from its state.
enum class TabletBlock {
    kNone,           // "device": usable
    kUnauthorized,   // USB debugging not allowed on the tablet's screen yet
    kNoPermissions,  // this user may not open the USB device (udev rules, plugdev)
    kOffline,        // the link does not come up: cable, port
    kOther,          // recovery, sideload, bootloader, …: not a state the suite connects in
};
TabletBlock BlockOfState(std::string_view state);

}  // namespace devicelink
