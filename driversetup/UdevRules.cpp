/*
 * Converts between vendor ids and the texts that carry them: adb_usb.ini, udev rules files and the
 * words of the privileged command line. The functions take file contents and return ids or text,
 * leaving disk access and udev itself to the caller. Between them ids are plain numbers, and both
 * the rules and the command line get them in one spelling, four lower-case hex digits.
 */
#include "driversetup/UdevRules.h"

#include <algorithm>
#include <charconv>
#include <cstdio>

#include "devicelink/AdbPresence.h"
#include "platform/TextCodec.h"

namespace driversetup {
namespace {

constexpr std::size_t kMaxVendors = 256;

std::optional<unsigned> HexId(std::string_view digits) {
    unsigned value = 0;
    // from_chars stops at the first character that is no hex digit, so the end pointer has to
    // reach the fourth: "18d1" gives 0x18d1, while "0x18" stops at the "x" and "18d" is too short.
    if (digits.size() != 4 || std::from_chars(digits.data(), digits.data() + 4, value, 16).ptr != digits.data() + 4) return std::nullopt;
    return value;
}

// Pads with zeros, so 0x5c6 becomes "05c6". udev compares this text with the device's own
// idVendor, which is four lower-case digits; "5c6" or "05C6" would not match.
std::string IdText(unsigned vendor) {
    char text[8];
    std::snprintf(text, sizeof text, "%04x", vendor & 0xFFFF);
    return text;
}

}  // namespace

std::vector<unsigned> KnownVendorIds(std::string_view adb_usb_ini) {
    std::vector<unsigned> vendors(std::begin(devicelink::kBuiltinAdbVendorIds), std::end(devicelink::kBuiltinAdbVendorIds));
    while (!adb_usb_ini.empty()) {
        std::string_view line = platform::TakeLine(adb_usb_ini);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.remove_suffix(1);
        if (!line.starts_with("0x") && !line.starts_with("0X")) continue;
        unsigned value = 0;
        const auto digits = line.substr(2);
        const auto end = std::from_chars(digits.data(), digits.data() + digits.size(), value, 16);
        // A number too large for unsigned leaves value at 0 and is dropped by the same test as a
        // real zero. Trailing text such as "0x18d1 x" stops the parse early and drops the line as
        // well.
        if (end.ptr != digits.data() + digits.size() || digits.empty() || value == 0 || value > 0xFFFF) continue;
        if (std::find(vendors.begin(), vendors.end(), value) == vendors.end()) vendors.push_back(value);
    }
    return vendors;
}

std::set<unsigned> VendorsGrantedBy(std::string_view rules) {
    constexpr std::string_view kVendor = "ATTR{idVendor}==\"";
    std::set<unsigned> granted;
    while (!rules.empty()) {
        const std::string_view line = platform::TakeLine(rules);
        if (line.find_first_not_of(" \t") != std::string_view::npos && line[line.find_first_not_of(" \t")] == '#') continue;
        const auto at = line.find(kVendor);
        // A line with a product id opens that one product only, so it says nothing about the
        // vendor's other devices.
        if (at == std::string_view::npos || line.find("idProduct") != std::string_view::npos) continue;
        const bool grants = line.find("ENV{adb_user}=\"yes\"") != std::string_view::npos || line.find("TAG+=\"uaccess\"") != std::string_view::npos ||
                            line.find("MODE=") != std::string_view::npos;
        const auto vendor = HexId(line.substr(at + kVendor.size(), 4));
        // The order keeps substr in range: a valid vendor proves that four characters follow the
        // opening quote. The closing quote rules out longer values, so "18d1a" is not read as
        // 18d1.
        if (grants && vendor && line.substr(at + kVendor.size() + 4, 1) == "\"") granted.insert(*vendor);
    }
    return granted;
}

std::string RulesText(const std::vector<unsigned>& vendors) {
    // The two GOTO lines jump past the vendor lines for everything but whole USB devices, so their
    // label must match the LABEL at the end.
    std::string text =
        "# Written by BridgeSetup of the RiderIruv suite (removed by \"BridgeSetup /U\"): the user at the\n"
        "# desktop, and the plugdev group where there are no seats, may open these makers' USB devices,\n"
        "# so that adb reaches their tablets.\n"
        "SUBSYSTEM!=\"usb\", GOTO=\"davira_adb_end\"\n"
        "ENV{DEVTYPE}!=\"usb_device\", GOTO=\"davira_adb_end\"\n";
    for (const unsigned vendor : vendors) text += "ATTR{idVendor}==\"" + IdText(vendor) + "\", MODE=\"0660\", GROUP=\"plugdev\", TAG+=\"uaccess\"\n";
    return text + "LABEL=\"davira_adb_end\"\n";
}

std::optional<std::vector<unsigned>> VendorArguments(const std::vector<std::string>& words) {
    // All or nothing: one bad word, "0000" included, refuses the whole list, so no partial file is
    // written.
    if (words.empty() || words.size() > kMaxVendors) return std::nullopt;
    std::vector<unsigned> vendors;
    for (const auto& word : words) {
        const auto vendor = HexId(word);
        if (!vendor || *vendor == 0) return std::nullopt;
        vendors.push_back(*vendor);
    }
    return vendors;
}

std::vector<std::string> VendorWords(const std::vector<unsigned>& vendors) {
    std::vector<std::string> words;
    for (const unsigned vendor : vendors) words.push_back(IdText(vendor));
    return words;
}

}  // namespace driversetup
