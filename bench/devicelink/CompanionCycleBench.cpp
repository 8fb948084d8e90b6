// A whole companion request cycle ("LGetDeviceInfo": connect to the forward, request, reply
// file, close; the device check and the forward only when the forward is gone) through the real
// adb forward, against the same request sent straight to the simulated companion's port; and,
// to show what adb's relay itself costs, the bare request through the same forward.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>

#include "bench/support/Comparison.h"
#include "devicelink/ADBSocketMan.h"
#include "platform/FileIo.h"
#include "tests/support/RealAdb.h"
#include "tools/tabletsim/SimulatedTablet.h"

namespace {

// Both benchmarks share one lazily built Setup: a real adb server, a simulated tablet attached to
// it, and a channel on adb's companion socket. One sends its request through the channel, the
// other skips adb and opens a plain loopback socket to the tablet's companion port. Members are
// destroyed in reverse order, so the channel and the tablet go before the adb they were built on.
struct Setup {
    testsupport::RealAdb adb;
    std::unique_ptr<tabletsim::SimulatedTablet> tablet;
    std::unique_ptr<devicelink::ADBSocketMan> channel;

    Setup() {
        tabletsim::SimulatedTabletOptions options;
        options.adb_server_port = adb.ServerPort();
        tablet = std::make_unique<tabletsim::SimulatedTablet>(options);
        tablet->State().InstallCompanion(true);
        tablet->Start();
        // Waits until adb lists the tablet as "device", so its first appearance is not counted in
        // a timed cycle.
        adb.WaitForDevices({tablet->Serial() + "\tdevice"});
        channel = std::make_unique<devicelink::ADBSocketMan>(adb.CompanionSocket());
    }
};

Setup& TheSetup() {
    static Setup setup;
    return setup;
}

void BM_CompanionCycleThroughAdb(benchmark::State& state) {
    Setup& setup = TheSetup();
    for (auto _ : state) {
        std::size_t bytes = 0;
        const int code = setup.channel->RunRequestCycle("LGetDeviceInfo", 912, [&](const std::string& path) {
            // An unreadable file counts as empty, and bytes also stays 0 if this callback is never
            // run, so the check after the cycle catches both.
            bytes = platform::ReadWholeFile(path).value_or("").size();
            return 0;
        });
        if (code != 0 || bytes == 0) state.SkipWithError("cycle failed");
    }
}
// Real time, because much of the cycle is spent waiting for other processes, which this thread's
// CPU time would leave out.
BENCHMARK(BM_CompanionCycleThroughAdb)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

// The request word sent on a fresh socket of `family` connected to `address`, the reply read
// up to the length it announces.
template <typename Address>
void BareRequests(benchmark::State& state, int family, const Address& address) {
    for (auto _ : state) {
        const int fd = ::socket(family, SOCK_STREAM, 0);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        ::send(fd, "LGetDeviceInfo\n", 15, 0);
        std::string reply;
        char buffer[4096];
        std::uint32_t announced = 0;
        for (ssize_t n; (reply.size() < 4 || reply.size() < 4 + announced) && (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
            reply.append(buffer, static_cast<std::size_t>(n));
            if (reply.size() >= 4) std::memcpy(&announced, reply.data(), 4);
        }
        ::close(fd);
        if (reply.size() <= 4) state.SkipWithError("no reply");
    }
}

void BM_CompanionRequestDirect(benchmark::State& state) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(TheSetup().tablet->CompanionPort()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    BareRequests(state, AF_INET, address);
}
BENCHMARK(BM_CompanionRequestDirect)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

void BM_CompanionRequestThroughBareForward(benchmark::State& state) {
    Setup& setup = TheSetup();
    setup.channel->RunRequestCycle("LGetDeviceInfo", 912, [](const std::string&) { return 0; });  // makes the forward
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, setup.adb.CompanionSocket().c_str(), sizeof address.sun_path - 1);
    BareRequests(state, AF_UNIX, address);
}
BENCHMARK(BM_CompanionRequestThroughBareForward)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(2.0);

const bool registered = benchsupport::RegisterComparison("Companion cycle LGetDeviceInfo (adb forward vs direct)",
                                                         "BM_CompanionCycleThroughAdb", "BM_CompanionRequestDirect",
                                                         benchsupport::Measure::MicrosecondsPerIteration) &&
                        benchsupport::RegisterComparison("Companion cycle LGetDeviceInfo (adb forward vs the bare request through it)",
                                                         "BM_CompanionCycleThroughAdb", "BM_CompanionRequestThroughBareForward",
                                                         benchsupport::Measure::MicrosecondsPerIteration);

}  // namespace
