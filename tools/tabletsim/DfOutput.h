#pragma once

#include "tools/tabletsim/TabletState.h"

namespace tabletsim {

// `df` as the profile's tablet prints it: toolbox's whole units before Android 7, toybox's
// 1K blocks after, or toybox's `df -h` sizes when `human` is asked.
ShellResult DfOutput(const TabletState& tablet, bool human);

}  // namespace tabletsim
