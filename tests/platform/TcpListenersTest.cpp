#include "platform/TcpListeners.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/LoopbackSocket.h"
#include "platform/UniqueFd.h"
#include "tests/support/Loopback.h"

namespace {

constexpr const char* kHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

std::string Row(const std::string& local, const std::string& state, int uid) {
    return "   0: " + local + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000  " + std::to_string(uid) +
           "        0 1219 1 0000000000000000 100 0 0 10 0\n";
}

// Which listeners on port 5037 (13AD) could receive a connection to the loopback.
TEST(TcpListenersTest, ListenersOfThePortOnTheLoopback) {
    const struct {
        std::string row;
        std::vector<uid_t> owners;
    } cases[] = {
        {Row("0100007F:13AD", "0A", 1001), {1001}},                                 // 127.0.0.1
        {Row("00000000:13AD", "0A", 1002), {1002}},                                 // every address
        {Row("0500007F:13AD", "0A", 1003), {1003}},                                 // 127.0.0.5
        {Row("0101A8C0:13AD", "0A", 1004), {}},                                     // 192.168.1.1 only
        {Row("0100007F:13AE", "0A", 1005), {}},                                     // another port
        {Row("0100007F:13AD", "01", 1006), {}},                                     // a connection, not a listener
        {Row("00000000000000000000000001000000:13AD", "0A", 1007), {1007}},         // ::1
        {Row("00000000000000000000000000000000:13AD", "0A", 1008), {1008}},         // ::
        {Row("0000000000000000FFFF00000100007F:13AD", "0A", 1009), {1009}},         // ::ffff:127.0.0.1
        {Row("0000000000000000FFFF000000000000:13AD", "0A", 1011), {1011}},         // ::ffff:0.0.0.0
        {Row("0000000000000000FFFF00000101A8C0:13AD", "0A", 1012), {}},             // ::ffff:192.168.1.1
        {Row("00000000000000000000000002000000:13AD", "0A", 1013), {}},             // ::2
        {Row("0100007G:13AD", "0A", 1014), {}},                                     // not hex
        {Row("B80D0120000000000000000001000000:13AD", "0A", 1010), {}},             // 2001:db8::1
        {"   0: garbage\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::LoopbackListenerOwnersInTable(kHeader + c.row, 5037), c.owners) << c.row;
}

// The kernel's listeners and the socket tables name the same owners, whatever the machine's
// other connections: a loopback listener, an every-address one, and a port nobody listens on.
TEST(TcpListenersTest, TheKernelAndTheSocketTablesAgree) {
    int loopback_port = 0;
    const auto loopback = platform::ListenOnLoopback(&loopback_port);
    const platform::UniqueFd anywhere(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    ASSERT_EQ(::bind(anywhere.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(anywhere.Get(), 1), 0);
    socklen_t size = sizeof address;
    ::getsockname(anywhere.Get(), reinterpret_cast<sockaddr*>(&address), &size);
    const int anywhere_port = ntohs(address.sin6_port);
    // The IPv4-mapped any-address: reachable at 127.0.0.1.
    const platform::UniqueFd mapped(::socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const int off = 0;
    ASSERT_EQ(::setsockopt(mapped.Get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off), 0);
    sockaddr_in6 mapped_address{};
    mapped_address.sin6_family = AF_INET6;
    ASSERT_EQ(::inet_pton(AF_INET6, "::ffff:0.0.0.0", &mapped_address.sin6_addr), 1);
    ASSERT_EQ(::bind(mapped.Get(), reinterpret_cast<sockaddr*>(&mapped_address), sizeof mapped_address), 0);
    ASSERT_EQ(::listen(mapped.Get(), 1), 0);
    size = sizeof mapped_address;
    ::getsockname(mapped.Get(), reinterpret_cast<sockaddr*>(&mapped_address), &size);
    const int mapped_port = ntohs(mapped_address.sin6_port);
    const int unused_port = testsupport::UnusedPort();
    for (const int port : {loopback_port, anywhere_port, mapped_port, unused_port}) {
        const auto owners = platform::KernelTcpListenerOwners(port);
        ASSERT_TRUE(owners) << "socket diagnostics unavailable";
        EXPECT_EQ(*owners, platform::SocketTableListenerOwners(port)) << port;
        EXPECT_EQ(owners->size(), port == unused_port ? 0u : 1u) << port;
        // A connection's server end is found alone, an IPv4 one taken by an IPv6 listener too.
        const auto connection = platform::ConnectToLoopback(port);
        EXPECT_EQ(connection.Valid(), port != unused_port) << port;
        if (connection.Valid()) {
            EXPECT_EQ(platform::LoopbackPeerOwner(connection.Get()), ::geteuid()) << port;
        }
    }
    EXPECT_FALSE(platform::LoopbackPeerOwner(anywhere.Get())) << "a listener has no peer";
    EXPECT_EQ(platform::LoopbackTcpListenerOwners(loopback_port).front(), ::geteuid());
}

}  // namespace
