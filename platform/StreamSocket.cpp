#include "platform/StreamSocket.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/Waitable.h"

namespace platform {

bool SendAll(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

ReceiveDeadline::ReceiveDeadline(int total_ms, int silence_ms)
    : silence_ms_(silence_ms), deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(total_ms)) {}

std::size_t ReceiveDeadline::Receive(int socket, char* data, std::size_t size) const {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now()).count();
        if (left <= 0) return 0;
        const long long wait = silence_ms_ == kInfinite ? left : std::min<long long>(left, silence_ms_);
        pollfd ready{socket, POLLIN, 0};
        const int polled = ::poll(&ready, 1, static_cast<int>(wait));
        if (polled < 0 && errno == EINTR) continue;
        if (polled <= 0) return 0;
        const ssize_t got = ::recv(socket, data, size, MSG_DONTWAIT);
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        return got < 0 ? 0 : static_cast<std::size_t>(got);
    }
}

bool ReceiveDeadline::ReceiveExactly(int socket, char* data, std::size_t size) const {
    for (std::size_t got = 0; got < size;) {
        const std::size_t n = Receive(socket, data + got, size - got);
        if (n == 0) return false;
        got += n;
    }
    return true;
}

bool HasInput(int socket) {
    pollfd ready{socket, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
}

UniqueFd CreateUnixStreamSocket() { return UniqueFd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

int ConnectUnixSocket(int socket, const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return ENAMETOOLONG;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
}

void ShutdownSocket(int socket) { ::shutdown(socket, SHUT_RDWR); }

}  // namespace platform
