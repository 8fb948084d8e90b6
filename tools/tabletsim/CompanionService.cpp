/*
 * Serves one request per TCP connection on a loopback port. A listening thread accepts connections
 * and hands each one it keeps to a detached thread, which reads the request line, asks the tablet
 * for the reply and sends it with the faults currently set. The list of open connections, guarded
 * by the lock, is how the destructor knows which answering threads are still at work.
 */
#include "tools/tabletsim/CompanionService.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "platform/LoopbackSocket.h"
#include "tools/tabletsim/AdbMessage.h"
#include "tools/tabletsim/TabletState.h"

namespace tabletsim {
namespace {

constexpr std::size_t kMaxRequestLine = 256;
constexpr int kPiecePauseMs = 20;

// True when the whole time has passed, false when the service is stopping, so callers go on only
// on true.
bool Sleep(platform::Event& stop, int ms) { return !platform::WaitFor(stop, ms); }

}  // namespace

CompanionService::~CompanionService() {
    // The listening thread is joined first, so no connection can be added afterwards. Shutting the
    // sockets down then wakes threads blocked on them, and the wait lasts until each has removed
    // its entry; they use this object until then.
    stop_.Set();
    if (thread_.joinable()) thread_.join();
    std::unique_lock guard(lock_);
    for (const int fd : open_connections_) ::shutdown(fd, SHUT_RDWR);
    answers_done_.wait(guard, [this] { return open_connections_.empty(); });
}

bool CompanionService::Start() {
    listener_ = platform::ListenOnLoopback(&port_);
    if (!listener_.Valid()) return false;
    thread_ = std::thread([this] { Serve(); });
    return true;
}

void CompanionService::Serve() {
    for (;;) {
        pollfd fds[2] = {{listener_.Get(), POLLIN, 0}, {stop_.WaitFd(), POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents) return;
        const int connection = ::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        if (!tablet_.CompanionRunning()) {
            ::close(connection);
            continue;
        }
        const int one = 1;
        ::setsockopt(connection, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard guard(lock_);
        // Listed before its thread starts, so the destructor cannot miss a running answer.
        open_connections_.push_back(connection);
        std::thread([this, connection] { Answer(connection); }).detach();
    }
}

void CompanionService::Answer(int connection) {
    std::string line;
    char c = 0;
    while (line.size() < kMaxRequestLine && ::recv(connection, &c, 1, 0) == 1) {
        line += c;
        if (c == '\n') break;
    }
    tablet_.NoteCompanionRequest(line);
    if (line.ends_with('\n')) line.pop_back();
    const TabletFaults faults = tablet_.Faults();
    if (faults.companion_silent) {
        // Keeps the connection until the other side or the service gives up.
        pollfd fds[2] = {{connection, POLLIN, 0}, {stop_.WaitFd(), POLLIN, 0}};
        ::poll(fds, 2, -1);
    } else if (Sleep(stop_, faults.reply_delay_ms)) {
        const std::string body = tablet_.CompanionReply(line).value_or("");
        // The delta changes only the announced length, not the body, so a client can be told more
        // or fewer bytes than it gets.
        const auto announced = static_cast<std::int32_t>(body.size()) + faults.reply_length_delta;
        std::string reply(4, '\0');
        // Lowest byte first: a length of 300 (0x12C) goes out as 2C 01 00 00.
        for (int i = 0; i < 4; ++i) reply[static_cast<std::size_t>(i)] = static_cast<char>((static_cast<std::uint32_t>(announced) >> (8 * i)) & 0xFF);
        reply += body;
        // Zero means one piece. The reply has at least its four length bytes, so the step is never
        // zero.
        const std::size_t piece = faults.reply_piece_bytes ? faults.reply_piece_bytes : reply.size();
        for (std::size_t at = 0; at < reply.size(); at += piece) {
            if (!SendAll(connection, reply.substr(at, piece))) break;
            if (faults.reply_piece_bytes && !Sleep(stop_, kPiecePauseMs)) break;
        }
    }
    // The lock is held to the end of the function, so the destructor cannot finish while this
    // thread still uses the members, nor shut down a descriptor number that was closed and given
    // out again.
    std::lock_guard guard(lock_);
    std::erase(open_connections_, connection);
    ::close(connection);
    answers_done_.notify_all();
}

}  // namespace tabletsim
