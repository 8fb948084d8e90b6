/*
 * Plays the tablet's end of adb on a loopback port: it announces the port to the adb server, takes
 * the server's connections and runs a session on each. Accept starts a detached thread per
 * connection, RunSession lists its session in sessions_ while it runs, and KeepAttached announces
 * the port again once nothing is running. lock_ guards that list, the running count, the state and
 * the reboot flag. It may be held while a session's own lock is taken, so a session has to release
 * its lock before calling back into Reboot.
 */
#include "tools/tabletsim/AdbDevice.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "platform/LoopbackSocket.h"
#include "tools/tabletsim/AdbMessage.h"
#include "tools/tabletsim/AdbSession.h"
#include "tools/tabletsim/TabletState.h"

namespace tabletsim {
namespace {

// How long KeepAttached waits, after an announcement, for the server to connect before it may
// announce again.
constexpr int kAttachWaitMs = 2000;

}  // namespace

AdbDevice::AdbDevice(TabletState& tablet, int companion_port, int adb_server_port)
    : tablet_(tablet), companion_port_(companion_port), adb_server_port_(adb_server_port) {}

// The accepting thread is joined first so that no session can start any more. Sessions run
// detached, so they are counted rather than joined, and the wait for zero keeps the members they
// use alive.
AdbDevice::~AdbDevice() {
    stop_.Set();
    if (accept_thread_.joinable()) accept_thread_.join();
    if (attach_thread_.joinable()) attach_thread_.join();
    if (reboot_thread_.joinable()) reboot_thread_.join();
    DropSessions();
    std::unique_lock guard(lock_);
    sessions_done_.wait(guard, [this] { return running_sessions_ == 0; });
}

bool AdbDevice::Start() {
    // Fills port_ before the threads start, since KeepAttached announces that number.
    listener_ = platform::ListenOnLoopback(&port_);
    if (!listener_.Valid()) return false;
    accept_thread_ = std::thread([this] { Accept(); });
    attach_thread_ = std::thread([this] { KeepAttached(); });
    return true;
}

std::string AdbDevice::State() const {
    std::lock_guard guard(lock_);
    return state_;
}

void AdbDevice::SetPresent(bool present) {
    // Stored before DropSessions runs: a session that registers too late to be dropped then reads
    // false in RunSession and ends itself.
    present_ = present;
    if (present)
        plugged_.Set();  // announced to the server now, not at the next look
    else
        DropSessions();
}

void AdbDevice::DropSessions() {
    std::lock_guard guard(lock_);
    for (AdbSession* session : sessions_) session->Shutdown();
}

void AdbDevice::Reboot(const std::string& mode) {
    std::lock_guard guard(lock_);
    // A reboot asked for while another is under way, downtime included, is ignored.
    if (rebooting_) return;
    if (reboot_thread_.joinable()) reboot_thread_.join();  // the last reboot, already over
    rebooting_ = true;
    reboot_thread_ = std::thread([this, mode] {
        // Let the OKAY and CLSE reach the host before the link goes.
        const bool stopped = platform::WaitFor(stop_, 50);
        // Called without lock_, which DropSessions takes itself.
        SetPresent(false);
        if (reboot_hook_) reboot_hook_(false);
        const TabletFaults faults = tablet_.Faults();
        // The order matters: a stop, "efex" or a reboot that never returns skips the downtime
        // wait, and a stop during the wait also keeps the tablet away.
        const bool comes_back = !stopped && mode != "efex" && !faults.reboot_never_returns &&
                                !platform::WaitFor(stop_, faults.reboot_downtime_ms);
        {
            std::lock_guard inner(lock_);
            if (comes_back) {
                state_ = mode == "recovery" ? "recovery" : "device";
                tablet_.StopCompanion();
                // Set directly, without plugged_, so KeepAttached announces the return at its next
                // timed look, at most about 300 ms later.
                present_ = true;
            }
            rebooting_ = false;
            // The hook runs with lock_ held here, so it must not call State() or Reboot().
            if (comes_back && reboot_hook_) reboot_hook_(true);
        }
        if (!stopped && mode == "efex" && flash_mode_hook_) flash_mode_hook_();
    });
}

void AdbDevice::Accept() {
    for (;;) {
        pollfd fds[2] = {{listener_.Get(), POLLIN, 0}, {stop_.WaitFd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        const int socket = ::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (socket < 0) continue;
        // The listener stays open while the tablet is away, so the port, and the serial made from
        // it, are the same on return.
        if (!present_) {
            ::close(socket);
            continue;
        }
        // Messages are small and answered one by one: waiting to coalesce them only adds
        // delayed-acknowledgement stalls.
        const int one = 1;
        ::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard guard(lock_);
        // Counted before the thread exists, so the destructor cannot miss a session that has not
        // registered yet.
        ++running_sessions_;
        attached_.Set();
        std::thread([this, socket] { RunSession(socket); }).detach();
    }
}

void AdbDevice::RunSession(int socket) {
    SessionHost host{&tablet_, State(), companion_port_, [this](const std::string& mode) { Reboot(mode); }};
    AdbSession session(socket, std::move(host));
    {
        std::lock_guard guard(lock_);
        sessions_.push_back(&session);
        // Accepted just before the tablet went (stopped, unplugged): DropSessions did not see
        // this session, so it ends itself rather than wait on a server that keeps the link.
        if (stop_.IsSet() || !present_) session.Shutdown();
    }
    session.Run();
    std::lock_guard guard(lock_);
    // Removed under the lock before the session object goes out of scope, so the pointers in
    // sessions_ stay valid for whoever holds the lock.
    sessions_.remove(&session);
    --running_sessions_;
    sessions_done_.notify_all();
}

void AdbDevice::KeepAttached() {
    for (;;) {
        const int woken = platform::WaitForAny({&stop_, &plugged_}, kReattachIntervalMs);
        if (woken == 0 || woken == platform::kWaitFailed) return;
        bool live = false;
        {
            std::lock_guard guard(lock_);
            for (AdbSession* session : sessions_) session->AllowIfAuthorised();
            for (AdbSession* session : sessions_) live = live || session->Connected();
            // A session still in its handshake (offline, or waiting for the user) counts as live
            // too, so it is not announced over.
            live = live || running_sessions_ > 0;
        }
        if (!present_ || live) continue;
        const platform::UniqueFd server = platform::ConnectToLoopback(adb_server_port_);
        if (!server.Valid()) continue;
        const std::string request = "host:emulator:" + std::to_string(port_);
        char prefix[8];
        // The server expects the request's length as four hex digits: "host:emulator:40001" has 19
        // characters, so "0013" goes first.
        std::snprintf(prefix, sizeof prefix, "%04x", static_cast<unsigned>(request.size()));
        // Reset before sending: the server may connect back at once, and a later reset would lose
        // that signal.
        attached_.Reset();
        SendAll(server.Get(), prefix + request);
        // The server connects back to us meanwhile; it may also not (a server just going).
        platform::WaitForAny({&stop_, &attached_}, kAttachWaitMs);
    }
}

}  // namespace tabletsim
