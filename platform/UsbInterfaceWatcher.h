#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/Waitable.h"
#include "platform/WorkerThread.h"

namespace platform {

// Tells of ADB interfaces arriving and leaving, by their names (as ListAdbInterfaces gives
// them), on a thread of its own. Under the real /sys it wakes on udev's notices, under a test
// root on changes of its USB devices folder; it also looks every poll interval (all it does
// where neither can be had).
class UsbInterfaceWatcher {
public:
    static constexpr int kPollIntervalMs = 250;
    using Callback = std::function<void(bool arrived, const std::string& name)>;

    // Interfaces present at start are not reported. Nothing when the thread cannot start.
    static std::unique_ptr<UsbInterfaceWatcher> Start(Callback callback, int poll_interval_ms = kPollIntervalMs);
    ~UsbInterfaceWatcher();

private:
    UsbInterfaceWatcher(Callback callback, int poll_interval_ms) : callback_(std::move(callback)), poll_ms_(poll_interval_ms) {}
    unsigned Watch(std::set<std::string> known);

    Callback callback_;
    int poll_ms_;
    Event stop_{true};
    std::unique_ptr<WorkerThread> thread_;
};

}  // namespace platform
