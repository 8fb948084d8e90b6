#pragma once

#include <QWidget>

#include <memory>
#include <string>

#include "platform/WindowEndpoint.h"

namespace gui {

// The endpoint by which a second instance of a program finds this window: its bring-forward
// request shows the window (restored when minimised) and raises it, on the window's thread.
// Keep it while the window lives and close it before the window goes.
std::unique_ptr<platform::WindowEndpoint> OpenBringForwardEndpoint(QWidget* window, const std::string& window_class);

}  // namespace gui
