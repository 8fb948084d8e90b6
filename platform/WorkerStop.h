#pragma once

#include <functional>
#include <initializer_list>
#include <memory>

#include "platform/WorkerThread.h"

namespace platform {

// How long a worker may take to end once the children it waits on were ended. Every wait of a
// worker is bounded, so only a fault gets this far.
inline constexpr int kWorkerGiveUpMs = 30000;

// How an owner ends its workers, after it has signalled them (set their stop events, cancelled
// their clients).
struct WorkerStop {
    int end_children_after_ms = 2000;
    // Ends the children the workers may still wait on (their adb, aapt or 7z); runs once, when a
    // worker is still there after end_children_after_ms. May be empty.
    std::function<void()> end_children;
    // Runs between short waits: a window whose workers may be waiting for it keeps handling its
    // messages. Empty: the waits are not cut up.
    std::function<void()> while_waiting;
    int give_up_ms = kWorkerGiveUpMs;
};

// Joins every worker given and resets its pointer (null ones are skipped). A thread cannot be
// ended from outside, and its owner's state must outlive it: one still running give_up_ms after
// its children were ended is reported on the diagnostics sink and the program ends there, so no
// close ever hangs for good and no thread is left running on a freed owner.
void StopWorkers(std::initializer_list<std::unique_ptr<WorkerThread>*> workers, const WorkerStop& stop);

}  // namespace platform
