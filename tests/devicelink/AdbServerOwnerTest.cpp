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
        // The server's end of one connection tells the same (the stand-in serves one at a time).
        const auto connection = platform::ConnectToLoopback(server.Port());
        ASSERT_TRUE(connection.Valid());
        EXPECT_EQ(platform::LoopbackPeerOwner(connection.Get()), other ? 65534u : ::geteuid());
        EXPECT_EQ(devicelink::AdbConnectionIsForeign(connection.Get(), server.Port()), other);
    }
}

}  // namespace
