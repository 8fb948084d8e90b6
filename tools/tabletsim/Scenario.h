#pragma once

#include <string>

#include "tools/tabletsim/SimulatedTablet.h"

namespace tabletsim {

// A scenario file describes a tablet in the settings-file format:
//   [tablet] model, manufacturer, android, kernel, mac, serial, vendor, product (hex),
//            internal_total_kb, internal_free_kb, sd_total_kb, sd_free_kb,
//            companion = absent | installed | running
//   [apps]   user, system: APK file names (blank-separated) in the APK folder, read with aapt;
//            generated: a count of made-up user apps, each with its own icon.
//   [files]  demo = yes: the demo's file tree (DemoFiles.h).
// The USB ids go into the options (read before the tablet exists), the rest into its state.
// Returns an error text, empty on success.
std::string ReadScenarioUsbIds(const std::string& path, SimulatedTabletOptions& options);
std::string LoadScenario(const std::string& path, const std::string& apk_folder, TabletState& tablet);

}  // namespace tabletsim
