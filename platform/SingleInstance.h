#pragma once

#include <memory>
#include <string>

#include "platform/NamedMutex.h"

namespace platform {

struct InstanceLock {
    bool first = false;                 // this process goes on
    std::unique_ptr<NamedMutex> mutex;  // held while it runs (none when it cannot be made)
};

// The single-instance rule of the updater and the notifier: the first process goes on holding
// `mutex_name` (or without it, with a line saying why, when it cannot be made at all); a later
// one brings the first one's window of `window_class` forward when it finds it within
// `retries` more tries `interval_ms` apart, and must end either way.
InstanceLock ClaimInstance(const std::string& mutex_name, const std::string& window_class, int retries, int interval_ms);

}  // namespace platform
