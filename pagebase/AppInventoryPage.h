#pragma once

#include <functional>
#include <optional>
#include <string>

#include "pagebase/NaviDialog.h"

namespace pagebase {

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
    // The last list built for the store pages (empty before the first).
    virtual std::string AppsSimpleList() const = 0;
};

// Makes the page of a navigation entry (0 home … 6 downloads), or null for the plain page.
using PageMaker = std::function<CNaviDialog*(int index, gui::Window* main_window)>;

// The main window as the pages' message hook sees it.
class MainWindowPages {
public:
    // A page not made yet is made when it is asked for.
    virtual CNaviDialog* Page(int index) = 0;
    virtual CAppInventoryPage* AppPage() = 0;
    virtual int VisiblePage() const = 0;
    virtual gui::Window& Frame() = 0;

protected:
    ~MainWindowPages() = default;
};

// Sees the main window's messages first: the result of those it handles, nothing for the rest
// (the store pages' messages live with the store).
using MessageHook = std::function<std::optional<gui::LRESULT>(MainWindowPages& window, std::uint32_t message, gui::WPARAM wparam,
                                                              gui::LPARAM lparam)>;

}  // namespace pagebase
