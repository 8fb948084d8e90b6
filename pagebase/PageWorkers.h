#pragma once

#include <functional>
#include <initializer_list>
#include <memory>

#include "platform/WorkerThread.h"

namespace pagebase {

// How long a page's worker may take before the adb children it waits on are ended.
inline constexpr int kPageWorkerStopMs = 2000;

// Handles the window messages already waiting (a worker may be waiting for its page to take
// one), for a few milliseconds at most.
void HandlePendingMessages();

struct PageStop {
    int end_children_after_ms = kPageWorkerStopMs;
    bool kill_adb = true;  // a worker still there then gets this program's own adb children ended
    // The window keeps handling its messages meanwhile: for workers that send to it and wait.
    bool handle_messages = false;
    std::function<void()> before_kill = {};  // runs then too, first (cancels what the workers wait on)
};

// Ends a page's workers from its window thread, once they were signalled; the wait is bounded
// (platform::StopWorkers).
void StopPageWorkers(std::initializer_list<std::unique_ptr<platform::WorkerThread>*> workers, const PageStop& how = {});

}  // namespace pagebase
