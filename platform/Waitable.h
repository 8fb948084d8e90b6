#pragma once

#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <span>

#include "platform/UniqueFd.h"

namespace platform {

// Anything a thread can wait on: an event, a child process, a worker thread. Each exposes a
// descriptor that polls readable while the object is signalled.
class Waitable {
public:
    virtual ~Waitable() = default;
    virtual int WaitFd() const = 0;
    // Called when the descriptor polled readable; an auto-reset event consumes its signal here
    // and reports false when another waiter took it first.
    virtual bool TryAcquire() { return true; }
};

inline constexpr int kWaitTimeout = -1;
inline constexpr int kWaitFailed = -2;
inline constexpr int kInfinite = -1;

// Waits until one of the objects is signalled or timeout_ms passes (kInfinite: no limit).
// Returns the index of the first signalled object, kWaitTimeout or kWaitFailed.
int WaitForAny(std::span<Waitable* const> objects, int timeout_ms);
int WaitForAny(std::initializer_list<Waitable*> objects, int timeout_ms);
bool WaitFor(Waitable& object, int timeout_ms);

// A descriptor that may become readable (data, or the other end closed).
class DescriptorWaitable final : public Waitable {
public:
    explicit DescriptorWaitable(int fd) : fd_(fd) {}
    int WaitFd() const override { return fd_; }

private:
    int fd_;
};

// An event with manual or automatic reset. Setting a set event changes nothing; an
// auto-reset event lets exactly one waiter through per Set.
class Event final : public Waitable {
public:
    explicit Event(bool manual_reset, bool initially_set = false);
    void Set();
    void Reset();
    bool IsSet() const;
    int WaitFd() const override { return fd_.Get(); }
    bool TryAcquire() override;

private:
    bool manual_reset_;
    UniqueFd fd_;
    // Orders what the setter wrote before Set with what a woken waiter reads, in terms the
    // memory model (and ThreadSanitizer) understands; the descriptor alone does not.
    std::atomic<std::uint64_t> sets_{0};
};

}  // namespace platform
