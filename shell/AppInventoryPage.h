#pragma once

#include <functional>

#include "shell/NaviDialog.h"

namespace shell {

// The app page as the main window sees it; the page itself lives with app management.
class CAppInventoryPage : public CNaviDialog {
public:
    using CNaviDialog::CNaviDialog;
    // Reloads both lists (0), the user list (1) or the system list (2).
    virtual void RequestListReload(int kind) = 0;
    // Builds the store's list of installed apps away from the window thread; the main window
    // gets kMsgAppSimpleList when a new one is ready.
    virtual void RequestAppSimpleList() = 0;
    // The tablet is gone: an install in progress is dropped.
    virtual void DropPendingInstall() = 0;
};

// Makes the page of a navigation entry (0 home … 6 downloads), or null for the plain page.
using PageMaker = std::function<CNaviDialog*(int index, gui::Window* main_window)>;

}  // namespace shell
