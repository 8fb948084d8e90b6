/*
 * Sends diagnostic text to one process-wide receiver, or to stderr when none is installed.
 */
#include "platform/Diagnostics.h"

#include <cstdio>
#include <mutex>
#include <utility>

namespace platform {
namespace {

std::mutex& ReceiverLock() {
    static std::mutex lock;
    return lock;
}

DiagnosticsReceiver& Receiver() {
    static DiagnosticsReceiver receiver;
    return receiver;
}

}  // namespace

void OutputDebugString(std::string_view text) {
    std::lock_guard guard(ReceiverLock());
    if (Receiver()) {
        // Runs with the lock held, so lines from several threads do not overlap; a receiver must
        // not call back into either function here.
        Receiver()(text);
        return;
    }
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

DiagnosticsReceiver SetDiagnosticsReceiver(DiagnosticsReceiver receiver) {
    std::lock_guard guard(ReceiverLock());
    return std::exchange(Receiver(), std::move(receiver));
}

}  // namespace platform
