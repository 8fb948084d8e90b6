#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "platform/Waitable.h"

namespace platform {

// A thread that can be waited on like any other waitable object and reports an exit value.
// Threads cannot be killed safely here, so bodies must keep every wait bounded; JoinFor
// then tells whether the thread ended in time and Join waits for it to end.
class WorkerThread final : public Waitable {
public:
    using Body = std::function<unsigned()>;

    // Nothing when the thread could not be created.
    static std::unique_ptr<WorkerThread> Start(Body body);
    ~WorkerThread() override;

    bool JoinFor(int timeout_ms);
    void Join();
    bool IsCurrentThread() const { return std::this_thread::get_id() == thread_.get_id(); }
    std::thread::id Id() const { return thread_.get_id(); }
    unsigned ExitCode() const { return state_->exit_code.load(); }
    int WaitFd() const override { return state_->ended.WaitFd(); }

private:
    // Shared with the running body, so a thread that releases its own object stays valid.
    struct State {
        Event ended{true};
        std::atomic<unsigned> exit_code{0};
    };

    WorkerThread() = default;

    std::shared_ptr<State> state_ = std::make_shared<State>();
    std::thread thread_;
};

}  // namespace platform
