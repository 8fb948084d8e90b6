#pragma once

#include <functional>
#include <memory>

#include "platform/WindowEndpoint.h"

namespace shell {

// What other programs may ask of RiderIruv's main window, and nothing else: come forward
// (a second instance), take the handed-over firmware path (message 1127 from a second
// instance), and close (WM_COMMAND with the OK command, posted by the updater).
struct InstanceCallbacks {
    std::function<void()> bring_forward;
    std::function<void()> firmware_path_handed_over;
    std::function<void()> close_requested;
};

inline constexpr std::uint64_t kOkCommand = 1;

// The main window's endpoint, found by its window class. The callbacks run on the
// endpoint's thread. Nothing when another live instance owns it.
std::unique_ptr<platform::WindowEndpoint> OpenInstanceEndpoint(InstanceCallbacks callbacks);

}  // namespace shell
