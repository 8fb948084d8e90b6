/*
 * Opens an endpoint under a class name, talks to it through the client or a raw socket, and checks
 * both the verdict sent back and what the owner's handler was given. The fixture's handler records
 * each request and accepts BringForward or one chosen message number. The socket lies in a private
 * runtime folder, so the fixed class name cannot meet an endpoint outside the test.
 */
#include "platform/WindowEndpoint.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "tests/support/PrivateRuntime.h"

namespace {

using platform::EndpointRequest;
using platform::EndpointRequestKind;
using platform::WindowEndpoint;
using platform::WindowEndpointClient;

constexpr const char* kClass = "BDE6E8DC-2A51-4559-BDC1-047480CF4D6E";

class WindowEndpointTest : public ::testing::Test {
protected:
    // The handler captures the fixture, so an endpoint must be closed before the fixture goes, as
    // the local variables in the tests ensure. A refused request is recorded too: with 1127
    // accepted, message 16 gets false but still counts among the received ones.
    std::unique_ptr<WindowEndpoint> OpenAccepting(std::uint32_t accepted_message) {
        return WindowEndpoint::Open(kClass, [this, accepted_message](const EndpointRequest& request) {
            std::lock_guard guard(lock);
            received.push_back(request);
            return request.kind == EndpointRequestKind::BringForward || request.message == accepted_message;
        });
    }
    std::vector<EndpointRequest> Received() {
        std::lock_guard guard(lock);
        return received;
    }

    testsupport::PrivateRuntime runtime;
    std::mutex lock;
    std::vector<EndpointRequest> received;
};

TEST_F(WindowEndpointTest, DeliversRequestsAndTheOwnersVerdict) {
    auto endpoint = OpenAccepting(1127);
    ASSERT_TRUE(endpoint);
    const auto client = WindowEndpointClient::Find(kClass);
    ASSERT_TRUE(client);
    EXPECT_TRUE(client->BringForward());
    EXPECT_TRUE(client->SendMessage(1127, 0, 0));
    // The first value is the largest unsigned 64-bit number and the second is negative, so a
    // narrower or wrongly signed type on the way would change one of them.
    EXPECT_TRUE(client->PostMessage(1127, 18446744073709551615ull, -5));
    EXPECT_FALSE(client->SendMessage(16, 0, 0));  // not accepted by this owner

    const auto requests = Received();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].kind, EndpointRequestKind::BringForward);
    EXPECT_EQ(requests[1].kind, EndpointRequestKind::Send);
    EXPECT_EQ(requests[2].kind, EndpointRequestKind::Post);
    EXPECT_EQ(requests[2].wparam, 18446744073709551615ull);
    EXPECT_EQ(requests[2].lparam, -5);
}

TEST_F(WindowEndpointTest, MalformedRequestsNeverReachTheOwner) {
    auto endpoint = OpenAccepting(1127);
    ASSERT_TRUE(endpoint);
    // The lines have, in turn, too few fields, a word where a number belongs, a field too many, an
    // unknown verb, and 500 bytes with no newline at all.
    for (const std::string& line : std::vector<std::string>{"SEND 1127\n", "SEND x 0 0\n", "SEND 1127 0 0 0\n", "EXEC rm\n", std::string(500, 'A')}) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const std::string path = runtime.Path() + "/" + kClass + ".window";
        std::strcpy(address.sun_path, path.c_str());
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(::write(fd, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        // The zeroed buffer and the byte held back from read keep the reply terminated; if read
        // fails, the text stays empty and the comparison fails.
        char reply[16] = {};
        [[maybe_unused]] auto got = ::read(fd, reply, sizeof reply - 1);
        EXPECT_STREQ(reply, "REFUSED\n") << line;
        ::close(fd);
    }
    EXPECT_TRUE(Received().empty());
}

TEST_F(WindowEndpointTest, OneOwnerPerClassAndStaleEndpointsAreReplaced) {
    auto endpoint = OpenAccepting(1);
    ASSERT_TRUE(endpoint);
    // The first owner is still open, so the second Open gives a null pointer.
    EXPECT_FALSE(OpenAccepting(1));
    endpoint.reset();
    EXPECT_FALSE(WindowEndpointClient::Find(kClass));

    // A socket file left by an owner that died is not a live endpoint.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strcpy(address.sun_path, (runtime.Path() + "/" + kClass + ".window").c_str());
    // Binding creates the socket file and closing the descriptor leaves it behind. The path then
    // exists but nobody listens on it, as after an owner's sudden end.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_FALSE(WindowEndpointClient::Find(kClass));
    EXPECT_TRUE(OpenAccepting(1));
}

TEST_F(WindowEndpointTest, FindRetriesUntilTheWindowAppears) {
    EXPECT_FALSE(WindowEndpointClient::FindWithRetries(kClass, 2, 10));
    std::unique_ptr<WindowEndpoint> endpoint;
    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        endpoint = OpenAccepting(1);
    });
    // The window opens only after 150 ms, so the search has to outlast some empty tries. The join
    // below must come before endpoint is destroyed, since the opener thread assigns to it.
    EXPECT_TRUE(WindowEndpointClient::FindWithRetries(kClass, 100, 50));
    opener.join();
}

}  // namespace
