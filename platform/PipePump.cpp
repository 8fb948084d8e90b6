#include "platform/PipePump.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace platform {
namespace {

enum class Drained { kOpen, kClosed, kRefused };

// Everything the pipe holds now.
Drained DrainPipe(const PumpedPipe& pipe) {
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(pipe.fd, buffer, sizeof buffer);
        if (got > 0) {
            if (!pipe.take(std::string_view(buffer, static_cast<std::size_t>(got)))) return Drained::kRefused;
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
        return got < 0 && errno == EAGAIN ? Drained::kOpen : Drained::kClosed;
    }
}

}  // namespace

PumpEnd PumpChildPipes(ChildProcess& child, const std::vector<PumpedPipe>& pipes, int timeout_ms, Waitable* stop) {
    for (const auto& pipe : pipes) ::fcntl(pipe.fd, F_SETFL, ::fcntl(pipe.fd, F_GETFL) | O_NONBLOCK);
    std::vector<DescriptorWaitable> readable;
    readable.reserve(pipes.size());
    for (const auto& pipe : pipes) readable.emplace_back(pipe.fd);
    std::vector<bool> open(pipes.size(), true);

    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        int wait_ms = kInfinite;
        if (timeout_ms != kInfinite) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return PumpEnd::kTimedOut;
            wait_ms = static_cast<int>(left);
        }
        std::vector<Waitable*> waits = {&child};
        if (stop) waits.push_back(stop);
        for (std::size_t i = 0; i < pipes.size(); ++i)
            if (open[i]) waits.push_back(&readable[i]);
        const int woken = WaitForAny(waits, wait_ms);
        if (woken < 0) return PumpEnd::kTimedOut;
        if (stop && woken == 1) return PumpEnd::kStopped;
        for (std::size_t i = 0; i < pipes.size(); ++i) {
            if (!open[i]) continue;
            const Drained drained = DrainPipe(pipes[i]);
            if (drained == Drained::kRefused) return PumpEnd::kRefused;
            open[i] = drained == Drained::kOpen;
        }
        if (woken == 0) return PumpEnd::kChildEnded;
    }
}

}  // namespace platform
