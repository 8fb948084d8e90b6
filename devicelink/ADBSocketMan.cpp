#include "devicelink/ADBSocketMan.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

#include "common/AppValues.h"
#include "devicelink/AdbHost.h"
#include "devicelink/AdbPresence.h"
#include "platform/Diagnostics.h"
#include "platform/ProgramPaths.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"

namespace devicelink {

ADBSocketMan* CompanionChannel = nullptr;

namespace {

bool SendAll(int socket, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t sent = ::send(socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent <= 0) {
            if (sent < 0 && errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
}

// Bounds every receive of one request: by the silence allowed between two pieces and by the
// deadline of the whole request.
class ReceiveLimits {
public:
    ReceiveLimits(int silence_ms, int deadline_ms)
        : silence_ms_(silence_ms), deadline_(std::chrono::steady_clock::now() + std::chrono::milliseconds(deadline_ms)) {}

    // Receives what has come, at most size bytes; 0 at the end, the silence or the deadline.
    ssize_t Receive(int socket, char* data, std::size_t size) const {
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - std::chrono::steady_clock::now()).count();
            if (left <= 0) return 0;
            pollfd ready{socket, POLLIN, 0};
            const int polled = ::poll(&ready, 1, static_cast<int>(std::min<long long>(left, silence_ms_)));
            if (polled < 0 && errno == EINTR) continue;
            if (polled <= 0) return 0;
            const ssize_t got = ::recv(socket, data, size, MSG_DONTWAIT);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
            return got < 0 ? 0 : got;
        }
    }

    // Receives exactly `size` bytes (the length may arrive in pieces); false otherwise.
    bool ReceiveExactly(int socket, char* data, std::size_t size) const {
        for (std::size_t got = 0; got < size;) {
            const ssize_t n = Receive(socket, data + got, size - got);
            if (n <= 0) return false;
            got += static_cast<std::size_t>(n);
        }
        return true;
    }

private:
    int silence_ms_;
    std::chrono::steady_clock::time_point deadline_;
};

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string CompanionSocketPath() {
    const auto runtime = platform::UserRuntimeDirectory();
    return runtime ? *runtime + "/davira-companion.sock" : std::string();
}

bool AdbForward(const std::string& local_socket_path, int device_port) {
    return AdbHostClient().Forward("localfilesystem:" + local_socket_path, "tcp:" + std::to_string(device_port)).okay;
}

std::optional<std::string> WideToUtf8(std::string_view text) {
    if (platform::DecodeUtf8Lenient(text) != text) {
        platform::OutputDebugString("Invalid UTF-8 sequence.\n");
        return std::nullopt;
    }
    return std::string(text);
}

ADBSocketMan::ADBSocketMan(std::string local_socket_path, int silence_timeout_ms, int request_deadline_ms)
    : local_socket_path_(std::move(local_socket_path)),
      silence_timeout_ms_(silence_timeout_ms),
      request_deadline_ms_(request_deadline_ms) {}

ADBSocketMan::~ADBSocketMan() { CloseSocket(); }

void ADBSocketMan::CloseSocket() {
    std::lock_guard guard(socket_lock_);
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
}

void ADBSocketMan::Cancel() {
    std::lock_guard guard(socket_lock_);
    cancelled_ = true;
    if (socket_ >= 0) ::shutdown(socket_, SHUT_RDWR);
}

int ADBSocketMan::ConnectSocket() {
    CloseSocket();
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (local_socket_path_.empty() || local_socket_path_.size() >= sizeof address.sun_path) return ENAMETOOLONG;
    std::memcpy(address.sun_path, local_socket_path_.c_str(), local_socket_path_.size() + 1);
    int socket = -1;
    {
        std::lock_guard guard(socket_lock_);
        if (cancelled_) return ECANCELED;
        socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0) return errno;
        socket_ = socket;
    }
    // A cancel from now on shuts this socket down, so connect and every receive end at once.
    return ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
}

int ADBSocketMan::Connect() {
    if (!IsDeviceOnline()) return kNoDevice;
    if (!forwarded_ || forwarded_path_ != local_socket_path_) {
        if (!AdbForward(local_socket_path_)) return kConnectFailed;
        forwarded_path_ = local_socket_path_;
        forwarded_ = true;
    }
    const int error = ConnectSocket();
    if (error == 0) return kConnected;
    // adb removes the forward when the tablet drops: its socket is then gone or refuses.
    if (error != ECONNREFUSED && error != ENOENT) return kConnectFailed;
    if (!AdbForward(local_socket_path_)) return kForwardAgainFailed;
    return ConnectSocket() == 0 ? kConnected : kSecondConnectFailed;
}

int ADBSocketMan::Request(std::string_view word, const std::string& reply_path) {
    if (word.empty() || reply_path.empty()) return -1;
    // Created anew, never through a name someone placed there meanwhile.
    ::unlink(reply_path.c_str());
    const platform::UniqueFd file(::open(reply_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!file.Valid()) return -1;
    const auto bytes = WideToUtf8(std::string(word) + "\n");
    int socket = -1;
    {
        std::lock_guard guard(socket_lock_);
        socket = socket_;
    }
    if (!bytes || socket < 0 || !SendAll(socket, *bytes)) return -1;

    const ReceiveLimits limits(silence_timeout_ms_, request_deadline_ms_);
    char length_bytes[4];
    if (!limits.ReceiveExactly(socket, length_bytes, sizeof length_bytes)) return -1;
    std::int32_t announced = 0;
    std::memcpy(&announced, length_bytes, sizeof announced);  // little-endian on every PC we run on
    // The reply ends at the announced length (kept within the cap) or when the companion
    // closes, falls silent or runs past the deadline; a short receive is only a pause.
    std::size_t remaining = announced <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(announced), kMaxReplyBytes);
    char chunk[kReceiveChunk];
    while (remaining > 0) {
        const ssize_t got = limits.Receive(socket, chunk, std::min(remaining, sizeof chunk));
        if (got <= 0 || !WriteAll(file.Get(), chunk, static_cast<std::size_t>(got))) break;
        remaining -= static_cast<std::size_t>(got);
    }
    return 0;
}

void ADBSocketMan::SetDeviceInformation(DeviceInformation information) {
    std::lock_guard guard(information_lock_);
    information_ = std::move(information);
}

ADBSocketMan::DeviceInformation ADBSocketMan::GetDeviceInformation() const {
    std::lock_guard guard(information_lock_);
    return information_;
}

int ADBSocketMan::RunRequestCycle(std::string_view word, int request_failure,
                                  const std::function<int(const std::string&)>& read) {
    std::lock_guard guard(cycle_lock_);
    const int connected = Connect();
    if (connected != kConnected) return connected;
    const std::string reply_path = shell::App().TempDir + "/" + std::string(word) + ".xml";
    if (Request(word, reply_path) != 0) {
        CloseSocket();
        ::unlink(reply_path.c_str());
        return request_failure;
    }
    CloseSocket();
    const int result = read(reply_path);
    ::unlink(reply_path.c_str());
    return result;
}

}  // namespace devicelink
