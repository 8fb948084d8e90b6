#pragma once

#include <chrono>
#include <functional>
#include <thread>

namespace benchsupport {

// Looks every millisecond until the condition holds, at most 30 s: for conditions that other
// processes fulfil, timed to the millisecond (the tests' 20 ms waits would round every
// measure up to their step).
inline bool PollUntil(const std::function<bool()>& condition) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace benchsupport
