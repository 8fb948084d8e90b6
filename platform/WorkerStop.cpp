/*
 * Joins workers one after another against deadlines counted from a single start, escalating from
 * waiting, to ending their children, to ending the program.
 */
#include "platform/WorkerStop.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <string>

#include "platform/Diagnostics.h"

namespace platform {
namespace {

constexpr int kSliceMs = 10;

}  // namespace

void StopWorkers(std::initializer_list<std::unique_ptr<WorkerThread>*> workers, const WorkerStop& stop) {
    using Clock = std::chrono::steady_clock;
    // The workers share this start: with the defaults the children are ended at about 2000 ms and
    // the program at about 32000 ms, however many workers there are.
    const auto start = Clock::now();
    const auto elapsed_ms = [&] { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count(); };
    bool children_ended = false;
    for (auto* worker : workers) {
        if (!*worker) continue;
        for (;;) {
            const long long until_children = stop.end_children_after_ms - elapsed_ms();
            const long long until_give_up = stop.end_children_after_ms + stop.give_up_ms - elapsed_ms();
            long long wait = children_ended ? until_give_up : until_children;
            if (stop.while_waiting) wait = std::min<long long>(wait, kSliceMs);
            // A deadline already passed gives a wait of 0, so a later worker is still checked once
            // before any harsher step.
            if ((*worker)->JoinFor(static_cast<int>(std::max<long long>(wait, 0)))) break;
            if (stop.while_waiting) stop.while_waiting();
            if (!children_ended && elapsed_ms() >= stop.end_children_after_ms) {
                if (stop.end_children) stop.end_children();
                children_ended = true;
            }
            if (children_ended && elapsed_ms() >= stop.end_children_after_ms + stop.give_up_ms) {
                OutputDebugString("a worker did not end " + std::to_string(stop.give_up_ms) +
                                  " ms after its children were ended: the program ends here\n");
                // abort runs no destructors, so the owner's state is not freed under the running
                // thread.
                std::abort();
            }
        }
        worker->reset();
    }
}

}  // namespace platform
