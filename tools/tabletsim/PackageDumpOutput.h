#pragma once

#include <string>
#include <vector>

#include "tools/tabletsim/TabletState.h"

namespace tabletsim {

// `dumpsys package [packages|<package>]` in the layout of the profile's Android: 4.4 (no
// splits, `versionCode=N targetSdk=N`), 7 (`minSdk`, splits, first install time at package
// level) or 13 (first install time under "User 0:"); updated system apps again under
// "Hidden system packages:".
ShellResult DumpsysPackage(const TabletState& tablet, const std::vector<std::string>& words);

}  // namespace tabletsim
