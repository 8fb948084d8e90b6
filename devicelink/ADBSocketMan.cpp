#include "devicelink/ADBSocketMan.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "devicelink/AdbPresence.h"
#include "devicelink/PipeCommand.h"
#include "devicelink/RunnerSettings.h"
#include "platform/CommandLine.h"
#include "platform/Diagnostics.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"
#include "shell/common/AppValues.h"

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

// Receives exactly `size` bytes (the length may arrive in pieces); false on end or error.
bool ReceiveExactly(int socket, char* data, std::size_t size) {
    for (std::size_t got = 0; got < size;) {
        const ssize_t n = ::recv(socket, data + got, size - got, 0);
        if (n <= 0) {
            if (n < 0 && errno == EINTR) continue;
            return false;
        }
        got += static_cast<std::size_t>(n);
    }
    return true;
}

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

bool AdbForward(int local_port, int device_port) {
    const PipeRun run = RunAndReadPipe(platform::QuoteProgram(AdbCommandPath) + "  forward tcp:" + std::to_string(local_port) +
                                           " tcp:" + std::to_string(device_port),
                                       kOwnPipeRunTimeoutMs);
    return run.code == kPipeOk && run.output.find("error") == std::string::npos;
}

std::optional<std::string> WideToUtf8(std::string_view text) {
    if (platform::DecodeUtf8Lenient(text) != text) {
        platform::OutputDebugString("Invalid UTF-8 sequence.\n");
        return std::nullopt;
    }
    return std::string(text);
}

ADBSocketMan::ADBSocketMan(int local_port, int silence_timeout_ms)
    : local_port_(local_port), silence_timeout_ms_(silence_timeout_ms) {
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

ADBSocketMan::~ADBSocketMan() { CloseSocket(); }

void ADBSocketMan::CloseSocket() {
    if (socket_ >= 0) ::close(socket_);
    socket_ = -1;
}

int ADBSocketMan::ConnectSocket() {
    CloseSocket();
    socket_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket_ < 0) return errno;
    timeval timeout{silence_timeout_ms_ / 1000, (silence_timeout_ms_ % 1000) * 1000};
    ::setsockopt(socket_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(local_port_));
    address.sin_addr.s_addr = ::inet_addr(kDeviceHost);
    return ::connect(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
}

int ADBSocketMan::Connect() {
    if (!IsDeviceOnline()) return kNoDevice;
    if (!forwarded_ || forwarded_port_ != local_port_) {
        if (!AdbForward(local_port_)) return kConnectFailed;
        forwarded_port_ = local_port_;
        forwarded_ = true;
    }
    const int error = ConnectSocket();
    if (error == 0) return kConnected;
    if (error != ECONNREFUSED) return kConnectFailed;
    // The forward goes when the tablet drops; make it again and try once more.
    if (!AdbForward(local_port_)) return kForwardAgainFailed;
    return ConnectSocket() == 0 ? kConnected : kSecondConnectFailed;
}

int ADBSocketMan::Request(std::string_view word, const std::string& reply_path) {
    if (word.empty() || reply_path.empty()) return -1;
    ::unlink(reply_path.c_str());
    const platform::UniqueFd file(::open(reply_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
    if (!file.Valid()) return -1;
    const auto bytes = WideToUtf8(std::string(word) + "\n");
    if (!bytes || socket_ < 0 || !SendAll(socket_, *bytes)) return -1;

    char length_bytes[4];
    if (!ReceiveExactly(socket_, length_bytes, sizeof length_bytes)) return -1;
    std::int32_t announced = 0;
    std::memcpy(&announced, length_bytes, sizeof announced);  // little-endian on every PC we run on
    // The reply ends at the announced length (kept within the cap) or when the companion
    // closes or falls silent; a short receive is only a pause.
    std::size_t remaining = announced <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(announced), kMaxReplyBytes);
    char chunk[kReceiveChunk];
    while (remaining > 0) {
        const ssize_t got = ::recv(socket_, chunk, std::min(remaining, sizeof chunk), 0);
        if (got < 0 && errno == EINTR) continue;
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
    const std::string reply_path = shell::App().ExeDir + std::string(word) + ".xml";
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
