#pragma once

#include "pagebase/NaviDialog.h"

// The page maker RiderIruv gives its main window: the store pages for 3002 and 3003, the
// downloads page for 3007, the app pages for theirs.
pagebase::CNaviDialog* MakeRiderIruvPages(int index, gui::Window* main_window);
