#pragma once

#include "shell/NaviDialog.h"

namespace store {

// The page maker RiderIruv gives its main window: the downloads page for 3007, the app
// pages for theirs.
shell::CNaviDialog* MakeRiderIruvPages(int index, gui::Window* main_window);

}  // namespace store
