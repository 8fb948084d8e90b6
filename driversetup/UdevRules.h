#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace driversetup {

// The udev rules that let the user at the desktop (and the plugdev group, where there are no
// seats) open the USB devices of the tablets' makers, so adb can reach a tablet without root.

// The file the suite installs, in the system's rules folder.
inline constexpr const char* kRulesFileName = "60-davira-adb.rules";

// The vendor ids the suite knows: adb's own list, then the ids of adb_usb.ini ("0x2207"
// lines), each once.
std::vector<unsigned> KnownVendorIds(std::string_view adb_usb_ini);

// The vendors whose every device a rules file gives users, as the platform tools' rules do:
// a line naming the vendor alone (no product) that marks it for users or sets its mode.
std::set<unsigned> VendorsGrantedBy(std::string_view rules);

// The rules file for these vendors.
std::string RulesText(const std::vector<unsigned>& vendors);

// Vendor ids as the privileged step takes them: each exactly four hex digits, at least one,
// at most 256; nothing for anything else.
std::optional<std::vector<unsigned>> VendorArguments(const std::vector<std::string>& words);
// The same ids as those words.
std::vector<std::string> VendorWords(const std::vector<unsigned>& vendors);

}  // namespace driversetup
