/*
 * Waiting on several objects is built on poll, and events on eventfd counters. WaitForAny polls
 * the objects' descriptors, then lets each readable object confirm through TryAcquire; a refusal
 * sends it back to polling for the time left. An Event is signalled while its counter is above
 * zero: Set adds one, Reset and an auto-reset TryAcquire read it back to zero.
 */
#include "platform/Waitable.h"

#include <poll.h>
#include <sys/eventfd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <system_error>
#include <vector>

namespace platform {

int WaitForAny(std::span<Waitable* const> objects, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::vector<pollfd> fds(objects.size());
    for (;;) {
        for (std::size_t i = 0; i < objects.size(); ++i) fds[i] = {objects[i]->WaitFd(), POLLIN, 0};
        int wait_ms = timeout_ms;
        if (timeout_ms != kInfinite) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            // The cast drops fractions, so 0.4 ms left becomes 0 and the next poll looks without
            // blocking.
            wait_ms = left > 0 ? static_cast<int>(left) : 0;
        }
        const int ready = ::poll(fds.data(), fds.size(), wait_ms);
        if (ready < 0) {
            if (errno == EINTR) continue;
            return kWaitFailed;
        }
        // The lowest index wins; later objects keep their signals because TryAcquire is not called
        // on them.
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (fds[i].revents != 0 && objects[i]->TryAcquire()) return static_cast<int>(i);
        if (ready == 0 && wait_ms == 0) return kWaitTimeout;
    }
}

int WaitForAny(std::initializer_list<Waitable*> objects, int timeout_ms) {
    return WaitForAny(std::span<Waitable* const>(objects.begin(), objects.size()), timeout_ms);
}

bool WaitFor(Waitable& object, int timeout_ms) { return WaitForAny({&object}, timeout_ms) == 0; }

Event::Event(bool manual_reset, bool initially_set)
    : manual_reset_(manual_reset), fd_(::eventfd(initially_set ? 1 : 0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (!fd_.Valid()) throw std::system_error(errno, std::generic_category(), "eventfd");
}

void Event::Set() {
    sets_.fetch_add(1, std::memory_order_release);
    const std::uint64_t one = 1;
    // A full counter (never reached in practice) still leaves the event signalled.
    [[maybe_unused]] const auto written = ::write(fd_.Get(), &one, sizeof one);
}

void Event::Reset() {
    std::uint64_t value = 0;
    [[maybe_unused]] const auto got = ::read(fd_.Get(), &value, sizeof value);
}

bool Event::IsSet() const {
    pollfd fd{fd_.Get(), POLLIN, 0};
    const bool set = ::poll(&fd, 1, 0) == 1;
    sets_.load(std::memory_order_acquire);
    return set;
}

bool Event::TryAcquire() {
    sets_.load(std::memory_order_acquire);
    if (manual_reset_) return true;
    std::uint64_t value = 0;
    // One read takes the whole counter: after three Sets with nobody waiting it yields 3, and the
    // next waiter's non-blocking read fails, giving false.
    return ::read(fd_.Get(), &value, sizeof value) == sizeof value;
}

}  // namespace platform
