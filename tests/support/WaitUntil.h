#pragma once

#include <chrono>
#include <thread>

namespace testsupport {

// Looks every 20 ms until the condition holds, at most limit_ms; the condition's last value.
// For work that other threads or processes finish; never a measure of speed.
template <typename Condition>
bool WaitUntil(Condition condition, int limit_ms = 10000) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    while (!condition() && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return condition();
}

}  // namespace testsupport
