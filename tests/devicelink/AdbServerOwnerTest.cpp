#include "devicelink/AdbServerOwner.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "devicelink/AdbHost.h"
#include "devicelink/PipeCommand.h"
#include "devicelink/RunnerSettings.h"
#include "platform/ChildProcess.h"
#include "platform/LoopbackSocket.h"
#include "platform/TcpListeners.h"
#include "tests/support/Loopback.h"
#include "tests/support/ScopedEnv.h"

namespace {

constexpr const char* kHeader =
    "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n";

std::string Row(const std::string& local, const std::string& state, int uid) {
    return "   0: " + local + " 00000000:0000 " + state + " 00000000:00000000 00:00000000 00000000  " + std::to_string(uid) +
           "        0 1219 1 0000000000000000 100 0 0 10 0\n";
}

// Which listeners on port 5037 (13AD) could receive a connection to the loopback.
TEST(AdbServerOwnerTest, ListenersOfThePortOnTheLoopback) {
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
        {Row("B80D0120000000000000000001000000:13AD", "0A", 1010), {}},             // 2001:db8::1
        {"   0: garbage\n", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(devicelink::LoopbackListenerOwners(kHeader + c.row, 5037), c.owners) << c.row;
}

// The kernel's listeners and the socket tables name the same owners, whatever the machine's
// other connections: a loopback listener, an every-address one, and a port nobody listens on.
TEST(AdbServerOwnerTest, TheKernelAndTheSocketTablesAgree) {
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
    const int unused_port = testsupport::UnusedPort();
    for (const int port : {loopback_port, anywhere_port, unused_port}) {
        const auto owners = platform::LoopbackTcpListenerOwners(port);
        ASSERT_TRUE(owners) << "socket diagnostics unavailable";
        EXPECT_EQ(*owners, devicelink::SocketTableListenerOwners(port)) << port;
        EXPECT_EQ(owners->size(), port == unused_port ? 0u : 1u) << port;
    }
    EXPECT_EQ(platform::LoopbackTcpListenerOwners(loopback_port)->front(), ::geteuid());
}

// A stand-in adb server on a free loopback port, run by this account or (as root, through
// setpriv) by another one: it answers "host:version" as adb 29 does.
class Squatter {
public:
    explicit Squatter(bool other_account) {
        auto pipe = platform::CreatePipe();
        if (!pipe) return;
        platform::SpawnRequest request;
        request.argv = {RUNNER_CHILD_PATH, "host-server"};
        if (other_account)
            request.argv.insert(request.argv.begin(), {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
        request.stdout_fd = pipe->write.Get();
        server_ = platform::ChildProcess::Spawn(request);
        pipe->write.Reset();
        std::string line;
        char c = 0;
        while (server_ && ::read(pipe->read.Get(), &c, 1) == 1 && c != '\n') line += c;
        port_ = std::atoi(line.c_str());
    }
    ~Squatter() {
        if (!server_) return;
        server_->Terminate();
        server_->Wait(platform::kInfinite);
    }
    int Port() const { return port_; }

private:
    std::unique_ptr<platform::ChildProcess> server_;
    int port_ = 0;
};

// A server on the adb port that belongs to another account is never talked to, by the socket
// client or through the adb program; one of our own is.
TEST(AdbServerOwnerTest, AServerOfAnotherAccountIsRefused) {
    if (::geteuid() != 0) GTEST_SKIP() << "only root can listen as another account";
    devicelink::AdbCommandPath = "/bin/echo";
    for (const bool other : {false, true}) {
        Squatter server(other);
        ASSERT_GT(server.Port(), 0);
        testsupport::ScopedEnv port("ANDROID_ADB_SERVER_PORT", std::to_string(server.Port()));
        EXPECT_EQ(devicelink::AdbServerIsForeign(server.Port()), other);
        EXPECT_EQ(devicelink::AdbHostClient(server.Port()).ServerVersion().has_value(), !other) << other;
        const auto run = devicelink::RunOwnAdb("devices", 5000);
        EXPECT_EQ(run.code, other ? devicelink::kPipeStartFailed : devicelink::kPipeOk) << other;
    }
}

}  // namespace
