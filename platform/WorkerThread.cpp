/*
 * Runs a body on a std::thread and signals an event when it returns, which is what JoinFor waits
 * on before joining.
 */
#include "platform/WorkerThread.h"

#include <system_error>

namespace platform {

std::unique_ptr<WorkerThread> WorkerThread::Start(Body body) {
    std::unique_ptr<WorkerThread> worker(new WorkerThread);
    try {
        worker->thread_ = std::thread([state = worker->state_, body = std::move(body)] {
            // Stored before the event is set, so a woken waiter reads the final value.
            state->exit_code.store(body());
            state->ended.Set();
        });
    } catch (const std::system_error&) {
        return nullptr;
    }
    return worker;
}

WorkerThread::~WorkerThread() {
    if (thread_.joinable()) {
        // A thread cannot join itself, so it is detached when its own body destroys the worker.
        if (IsCurrentThread())
            thread_.detach();
        else
            thread_.join();
    }
}

bool WorkerThread::JoinFor(int timeout_ms) {
    if (!WaitFor(*this, timeout_ms)) return false;
    Join();
    return true;
}

void WorkerThread::Join() {
    if (thread_.joinable() && !IsCurrentThread()) thread_.join();
}

}  // namespace platform
