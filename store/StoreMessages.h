#pragma once

#include <optional>

#include "pagebase/AppInventoryPage.h"

namespace store {

// The main window's store messages: a download asked for by a store page or the app page
// (1224), a new installed list for the store pages, a package installed (1230) or
// uninstalled (1231), and the store pages' refresh (1232). Nothing for other messages.
std::optional<gui::LRESULT> HandleStoreMessages(pagebase::MainWindowPages& window, std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam);

}  // namespace store
