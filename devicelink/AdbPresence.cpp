#include "devicelink/AdbPresence.h"

#include <algorithm>
#include <cstdio>

#include "devicelink/AdbDeviceReplies.h"
#include "devicelink/AdbHost.h"
#include "platform/FileIo.h"
#include "platform/ProgramPaths.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"
#include "platform/UsbAdbInterfaces.h"

namespace devicelink {
int CountAdbInterfaces() { return static_cast<int>(platform::ListAdbInterfaces().size()); }

void RegisterPresentAdbVendors() {
    // Two interfaces of one vendor add one line: the second registration finds the id already in
    // the file.
    for (const auto& adb : platform::ListAdbInterfaces())
        if (const auto vendor = VendorIdFromDeviceName(adb.name)) RegisterAdbVendorId(*vendor);
}

std::optional<unsigned> VendorIdFromDeviceName(std::string_view device_name) {
    const std::string lower = platform::AsciiLower(device_name);
    const auto vid = lower.find("vid_");
    if (vid == std::string::npos) return std::nullopt;
    const auto amp = lower.find('&', vid);
    if (amp == std::string::npos) return std::nullopt;
    unsigned value = 0;
    for (std::size_t i = vid + 4; i < amp; ++i) {
        const char c = lower[i];
        const int digit = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        // Stops at the first non-hex character and keeps the value so far: "VID_18D1&PID_4EE7"
        // gives 0x18D1, "vid_&" gives 0. The size test keeps value * 16 within 32 bits; such long
        // ids are then refused by RegisterAdbVendorId.
        if (digit < 0 || value > 0xFFFFFF) break;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

std::optional<std::string> AdbUsbIniPath() {
    auto home = platform::UserHomeDirectory();
    if (!home) return std::nullopt;
    if (home->back() != '/') *home += '/';
    return *home + ".android/adb_usb.ini";
}

void RegisterAdbVendorId(unsigned vendor_id) {
    if (vendor_id < 1 || vendor_id > 0xFFFE) return;
    if (std::find(std::begin(kBuiltinAdbVendorIds), std::end(kBuiltinAdbVendorIds), vendor_id) !=
        std::end(kBuiltinAdbVendorIds))
        return;
    char id[16];
    std::snprintf(id, sizeof id, "0x%04x", vendor_id);
    const auto path = AdbUsbIniPath();
    if (!path) return;
    const std::string folder = path->substr(0, path->rfind('/'));
    platform::MakeDirectory(folder, 0755);
    const platform::UniqueFd fd = platform::OpenForAppend(*path);
    if (!fd.Valid()) return;
    const std::string text = platform::ReadRest(fd.Get()).value_or("");
    if (text.find(id) != std::string::npos) return;
    std::string addition = (text.empty() || text.back() != '\n') ? "\n" : "";
    addition += id;
    platform::WriteAll(fd.Get(), addition);
}

std::string AdbGetState() {
    const HostReply reply = AdbHostClient().Query("host:get-state");
    if (!reply.answered) return {};
    return platform::DecodeUtf8Lenient(reply.okay ? reply.text + "\n" : "error: " + reply.text + "\n");
}

bool IsDeviceOnline() {
    const HostReply reply = AdbHostClient().Query("host:devices");
    if (!reply.okay) return false;
    const auto devices = ReadDeviceList(reply.text);
    return std::any_of(devices.begin(), devices.end(), [](const ListedDevice& device) { return device.state == "device"; });
}

}  // namespace devicelink
