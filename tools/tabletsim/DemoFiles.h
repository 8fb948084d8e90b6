#pragma once

#include "tools/tabletsim/TabletState.h"

namespace tabletsim {

// The demo tablet's files: camera pictures and a video, screenshots, documents (one with quotes
// in its name), a download, a recording and a deep folder in the shared storage, and holiday
// pictures on the card where the tablet has one. The pictures are real PNGs.
void AddDemoFiles(TabletState& tablet);

}  // namespace tabletsim
