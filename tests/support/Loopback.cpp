/*
 * Gets a port by listening on it briefly, and detects a listener by connecting to it.
 */
#include "tests/support/Loopback.h"

#include <chrono>
#include <thread>

#include "platform/LoopbackSocket.h"

namespace testsupport {

int UnusedPort() {
    int port = 0;
    platform::ListenOnLoopback(&port);  // closed again at once
    return port;
}

bool WaitUntilListening(int port) {
    // The pauses add up to 250 * 40 ms = 10 s.
    for (int attempt = 0; attempt < 250; ++attempt) {
        if (platform::ConnectToLoopback(port).Valid()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
    }
    return false;
}

}  // namespace testsupport
