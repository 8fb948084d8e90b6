#include "platform/LoopbackSocket.h"

#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <vector>

namespace {

// A listener that never accepts: once its queue is full a connection is never taken, and the
// connect gives up at its bound instead of the kernel's minutes of retries. A listener that
// answers is connected to, blocking as before.
TEST(LoopbackSocketTest, ConnectingToAListenerThatNeverAcceptsEnds) {
    int port = 0;
    const platform::UniqueFd listener = platform::ListenOnLoopback(&port, 0);
    ASSERT_TRUE(listener.Valid());
    std::vector<platform::UniqueFd> queued;
    bool refused = false;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 8 && !refused; ++i) {
        platform::UniqueFd connection = platform::ConnectToLoopback(port, 300);
        refused = !connection.Valid();
        if (!refused) queued.push_back(std::move(connection));
    }
    EXPECT_TRUE(refused) << "a full queue takes no more connections";
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20)) << "each connect ended at its bound";

    int open_port = 0;
    const platform::UniqueFd open = platform::ListenOnLoopback(&open_port);
    const platform::UniqueFd connected = platform::ConnectToLoopback(open_port);
    ASSERT_TRUE(connected.Valid());
    EXPECT_EQ(::send(connected.Get(), "x", 1, 0), 1);
    EXPECT_FALSE(platform::ConnectToLoopback(1).Valid()) << "nothing listens on port 1";
}

}  // namespace
