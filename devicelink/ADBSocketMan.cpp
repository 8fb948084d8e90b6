#include "devicelink/ADBSocketMan.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "common/AppValues.h"
#include "devicelink/AdbHost.h"
#include "devicelink/AdbPresence.h"
#include "platform/Diagnostics.h"
#include "platform/FileIo.h"
#include "platform/ProgramPaths.h"
#include "platform/StreamSocket.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"

namespace devicelink {

ADBSocketMan* CompanionChannel = nullptr;

std::string CompanionSocketPath() {
    const auto runtime = platform::UserRuntimeDirectory();
    return runtime ? *runtime + "/davira-companion.sock" : std::string();
}

bool AdbForward(const std::string& local_socket_path, int device_port) {
    return AdbHostClient().Forward("localfilesystem:" + local_socket_path, "tcp:" + std::to_string(device_port)).okay;
}

std::optional<std::string> WideToUtf8(std::string_view text) {
    // The text counts as valid only when decoding leaves it unchanged; nothing is converted.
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
    socket_.Reset();
}

void ADBSocketMan::Cancel() {
    std::lock_guard guard(socket_lock_);
    cancelled_ = true;
    if (socket_.Valid()) platform::ShutdownSocket(socket_.Get());
}

int ADBSocketMan::ConnectSocket() {
    CloseSocket();
    int socket = -1;
    {
        std::lock_guard guard(socket_lock_);
        if (cancelled_) return ECANCELED;
        socket_ = platform::CreateUnixStreamSocket();
        if (!socket_.Valid()) return errno;
        socket = socket_.Get();
    }
    // A cancel from now on shuts this socket down, so connect and every receive end at once.
    return platform::ConnectUnixSocket(socket, local_socket_path_);
}

int ADBSocketMan::Connect() {
    // While the forward made before holds, no host query: its socket lies in the user's private
    // runtime folder, where only our own adb server (checked when it made the forward) listens.
    const bool forwarded = forwarded_ && forwarded_path_ == local_socket_path_;
    int error = forwarded ? ConnectSocket() : ENOENT;
    // adb removes the forward when the tablet drops: its socket is then gone or refuses.
    const auto forward_gone = [&error] { return error == ECONNREFUSED || error == ENOENT; };
    if (error == 0) return kConnected;
    if (!forward_gone()) return kConnectFailed;
    if (!IsDeviceOnline()) return kNoDevice;
    if (!forwarded) {
        if (!AdbForward(local_socket_path_)) return kConnectFailed;
        forwarded_path_ = local_socket_path_;
        forwarded_ = true;
        if ((error = ConnectSocket()) == 0) return kConnected;
        if (!forward_gone()) return kConnectFailed;
    }
    if (!AdbForward(local_socket_path_)) return kForwardAgainFailed;
    return ConnectSocket() == 0 ? kConnected : kSecondConnectFailed;
}

int ADBSocketMan::Request(std::string_view word, const std::string& reply_path) {
    if (word.empty() || reply_path.empty()) return -1;
    // Created anew, never through a name someone placed there meanwhile.
    const platform::UniqueFd file = platform::CreateFreshFile(reply_path);
    if (!file.Valid()) return -1;
    const auto bytes = WideToUtf8(std::string(word) + "\n");
    int socket = -1;
    {
        std::lock_guard guard(socket_lock_);
        socket = socket_.Get();
    }
    if (!bytes || socket < 0 || !platform::SendAll(socket, *bytes)) return -1;

    const platform::ReceiveDeadline limits(request_deadline_ms_, silence_timeout_ms_);
    char length_bytes[4];
    if (!limits.ReceiveExactly(socket, length_bytes, sizeof length_bytes)) return -1;
    std::int32_t announced = 0;
    std::memcpy(&announced, length_bytes, sizeof announced);  // little-endian on every PC we run on
    // The reply ends at the announced length (kept within the cap) or when the companion
    // closes, falls silent or runs past the deadline; a short receive is only a pause.
    std::size_t remaining = announced <= 0 ? 0 : std::min<std::size_t>(static_cast<std::size_t>(announced), kMaxReplyBytes);
    char chunk[kReceiveChunk];
    while (remaining > 0) {
        const std::size_t got = limits.Receive(socket, chunk, std::min(remaining, sizeof chunk));
        if (got == 0 || !platform::WriteAll(file.Get(), std::string_view(chunk, got))) break;
        remaining -= got;
    }
    return 0;
}

void ADBSocketMan::SetDeviceInformation(DeviceInformation information) {
    std::lock_guard guard(information_lock_);
    information_ = std::move(information);
}

// Returns a copy made under the lock, so a later SetDeviceInformation does not change what the
// caller holds.
ADBSocketMan::DeviceInformation ADBSocketMan::GetDeviceInformation() const {
    std::lock_guard guard(information_lock_);
    return information_;
}

int ADBSocketMan::RunRequestCycle(std::string_view word, int request_failure,
                                  const std::function<int(const std::string&)>& read) {
    std::lock_guard guard(cycle_lock_);
    const int connected = Connect();
    if (connected != kConnected) return connected;
    const std::string reply_path = common::App().TempDir + "/" + std::string(word) + ".xml";
    if (Request(word, reply_path) != 0) {
        CloseSocket();
        platform::RemoveFile(reply_path);
        // A forward adb has not yet dropped still accepts after the tablet went.
        return IsDeviceOnline() ? request_failure : kNoDevice;
    }
    CloseSocket();
    const int result = read(reply_path);
    platform::RemoveFile(reply_path);
    return result;
}

}  // namespace devicelink
