#pragma once

#include <string>
#include <vector>

namespace driversetup {

// The driver set-up. On Linux a tablet is reachable when the user may open its USB device,
// which udev rules grant:
// - with no argument, when a tablet's ADB device is here and the user cannot open it, and no
//   rules of the system give its maker's devices to users (the platform tools' package does
//   for most makers), installs the suite's rules file for the makers the suite knows
//   (KnownVendorIds) and the tablet's own;
// - with "/U" (any case), removes that file.
// The one step that needs root is this program run again through pkexec, which asks for the
// password: "--udev-install <vendor ids>" writes the file (only from ids, each checked) and
// "--udev-remove" removes it; both then have udev reload its rules and replay the USB devices,
// so a plugged-in tablet works without a replug. Those two return 0 when done, 1 otherwise;
// the user's modes always return 0.
//
// Where things are: the rules folder /etc/udev/rules.d ($DAVIRA_UDEV_RULES_DIR), the folders
// whose rules are read for makers already granted /usr/lib/udev/rules.d, /lib/udev/rules.d
// and /etc/udev/rules.d ($DAVIRA_UDEV_SYSTEM_RULES, separated by ':'); pkexec and udevadm
// from PATH (pkexec gives the privileged step a PATH and an environment of its own).
int RunBridgeSetup(const std::vector<std::string>& args);

}  // namespace driversetup
