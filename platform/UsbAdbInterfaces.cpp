/*
 * Finds ADB interfaces by reading small text files in a sysfs tree, and answers questions about
 * them from the same tree. A listing picks interface folders by class, builds a name from the
 * parent device's ids and serial, and records both folder paths. The property and device node
 * queries read those folders afresh, so they can fail for a device that has since gone. The tree's
 * root is shared state, guarded by a mutex and looked up again for each listing.
 */
#include "platform/UsbAdbInterfaces.h"

#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>

#include "platform/FileIo.h"

namespace platform {
namespace {

std::mutex& RootLock() {
    static std::mutex lock;
    return lock;
}

// Read and written only with RootLock held. While unset, the environment variable or the default
// decides.
std::optional<std::string>& RootOverride() {
    static std::optional<std::string> root;
    return root;
}

// Parses an id such as 04e8, giving 1256. More than four characters are refused because ids are
// later narrowed to 16 bits, and a trailing non-hex character refuses the whole text instead of
// yielding its front part.
std::optional<unsigned> Hex(const std::string& text) {
    if (text.empty() || text.size() > 4) return std::nullopt;
    char* end = nullptr;
    const unsigned long value = std::strtoul(text.c_str(), &end, 16);
    if (*end != '\0') return std::nullopt;
    return static_cast<unsigned>(value);
}

// Sysfs values usually end in a line break, which would make comparisons such as the one with ff
// fail.
std::string WithoutLineEnd(std::string value) {
    while (!value.empty() && (value.back() == '\n' || value.back() == ' ')) value.pop_back();
    return value;
}

// A file that cannot be read gives an empty text, just like an empty file; TextAttribute keeps
// these cases apart.
std::string Attribute(const std::string& folder, const char* name) {
    return WithoutLineEnd(ReadWholeFile(folder + "/" + name).value_or(""));
}

UsbPropertyValue TextAttribute(const std::string& folder, const char* name) {
    const std::string path = folder + "/" + name;
    // Checked before reading, since a failed read alone cannot tell a missing property from an
    // unreadable one.
    if (!PathExists(path)) return {UsbPropertyStatus::Absent, {}};
    const auto bytes = ReadWholeFile(path);
    if (!bytes) return {UsbPropertyStatus::Unreadable, {}};
    return {UsbPropertyStatus::Present, {WithoutLineEnd(*bytes)}};
}

// The hardware ids the interface would have under the suite's first home, most specific first.
UsbPropertyValue HardwareIds(const UsbAdbInterface& adb) {
    std::string number = Attribute(adb.sysfs_path, "bInterfaceNumber");
    // A folder named 1-2:1.0 gives 0, the part after the last dot.
    if (number.empty()) number = adb.sysfs_path.substr(adb.sysfs_path.rfind('.') + 1);
    const auto interface_number = Hex(number);
    if (!interface_number) return {UsbPropertyStatus::Unreadable, {}};
    char ids[64];
    std::snprintf(ids, sizeof ids, "USB\\VID_%04X&PID_%04X", adb.vendor_id, adb.product_id);
    char mi[16];
    std::snprintf(mi, sizeof mi, "&MI_%02X", *interface_number & 0xFF);
    UsbPropertyValue value{UsbPropertyStatus::Present, {}};
    // Without a readable revision the list holds just the shorter id.
    if (const auto revision = Hex(Attribute(adb.device_sysfs_path, "bcdDevice"))) {
        char rev[16];
        std::snprintf(rev, sizeof rev, "&REV_%04X", *revision);
        value.entries.push_back(std::string(ids) + rev + mi);
    }
    value.entries.push_back(std::string(ids) + mi);
    return value;
}

// Serial numbers come from the device: only characters that keep the name one path piece.
std::string SafeSerial(const std::string& serial) {
    std::string safe;
    for (const char c : serial)
        if (static_cast<unsigned char>(c) > 0x20 && static_cast<unsigned char>(c) < 0x7F && c != '#' && c != '\\' && c != '/')
            safe += c;
    return safe;
}

}  // namespace

std::string UsbSysfsRoot() {
    {
        std::lock_guard guard(RootLock());
        if (RootOverride()) return *RootOverride();
    }
    const char* root = std::getenv("DAVIRA_SYSFS_ROOT");
    return (root && *root) ? std::string(root) : std::string("/sys");
}

namespace {

// The node of the interface's device; nothing when its numbers cannot be read.
std::optional<std::string> UsbDeviceNode(const UsbAdbInterface& adb) {
    const auto number = [&adb](const char* name) -> std::optional<int> {
        const std::string text = Attribute(adb.device_sysfs_path, name);
        int value = 0;
        const auto end = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text must be a number from 1 to 999, which fits the three-digit fields of the
        // node path: bus 1 and device 12 give /dev/bus/usb/001/012.
        return end.ec == std::errc() && end.ptr == text.data() + text.size() && value > 0 && value < 1000 ? std::optional<int>(value) : std::nullopt;
    };
    const auto bus = number("busnum"), device = number("devnum");
    if (!bus || !device) return std::nullopt;
    const std::string root = UsbSysfsRoot();
    char node[32];
    std::snprintf(node, sizeof node, "/dev/bus/usb/%03d/%03d", *bus, *device);
    return (root == "/sys" ? std::string() : root) + node;
}

}  // namespace

bool UsbDeviceNodeDenied(const UsbAdbInterface& adb) {
    const auto node = UsbDeviceNode(adb);
    // Only a permission refusal counts: a missing node fails with ENOENT and gives false.
    return node && ::access(node->c_str(), R_OK | W_OK) != 0 && errno == EACCES;
}

void OverrideUsbSysfsRoot(const std::string& root) {
    std::lock_guard guard(RootLock());
    if (root.empty())
        RootOverride().reset();
    else
        RootOverride() = root;
}

std::string AdbInterfaceName(std::uint16_t vendor_id, std::uint16_t product_id, const std::string& serial) {
    char ids[32];
    std::snprintf(ids, sizeof ids, "vid_%04x&pid_%04x", vendor_id, product_id);
    return std::string("\\\\?\\usb#") + ids + "#" + serial + "#" + kAdbInterfaceClassGuid;
}

std::vector<UsbAdbInterface> ListAdbInterfaces() {
    std::vector<UsbAdbInterface> found;
    const std::string devices = UsbSysfsRoot() + "/bus/usb/devices";
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::opendir(devices.c_str()), ::closedir);
    if (!dir) return found;
    std::vector<std::string> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        const std::string name = entry->d_name;
        if (name.find(':') != std::string::npos && name[0] != '.') names.push_back(name);  // "<device>:<cfg>.<if>"
    }
    // readdir promises no order; sorting as text keeps the result stable between calls, with
    // 1-10:1.0 ahead of 1-2:1.0.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        const std::string folder = devices + "/" + name;
        if (Attribute(folder, "bInterfaceClass") != "ff" || Attribute(folder, "bInterfaceSubClass") != "42" ||
            Attribute(folder, "bInterfaceProtocol") != "01")
            continue;
        // The ids and serial belong to the device, whose folder is the part before the colon: 1-2
        // for 1-2:1.0.
        const std::string device = devices + "/" + name.substr(0, name.find(':'));
        const auto vendor = Hex(Attribute(device, "idVendor"));
        const auto product = Hex(Attribute(device, "idProduct"));
        if (!vendor || !product) continue;
        std::string serial = SafeSerial(Attribute(device, "serial"));
        // A device with no usable serial takes its bus position, so that two such devices with
        // equal ids still get different names.
        if (serial.empty()) serial = name.substr(0, name.find(':'));
        UsbAdbInterface adb;
        adb.vendor_id = static_cast<std::uint16_t>(*vendor);
        adb.product_id = static_cast<std::uint16_t>(*product);
        adb.serial = serial;
        adb.name = AdbInterfaceName(adb.vendor_id, adb.product_id, serial);
        adb.sysfs_path = folder;
        adb.device_sysfs_path = device;
        found.push_back(std::move(adb));
    }
    return found;
}

UsbPropertyValue ReadAdbInterfaceProperty(const UsbAdbInterface& adb, UsbDeviceProperty property) {
    switch (property) {
        case UsbDeviceProperty::Description: return TextAttribute(adb.sysfs_path, "interface");
        case UsbDeviceProperty::FriendlyName: return TextAttribute(adb.device_sysfs_path, "product");
        case UsbDeviceProperty::HardwareId: return HardwareIds(adb);
    }
    return {};
}

}  // namespace platform
