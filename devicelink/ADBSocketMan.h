#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/UniqueFd.h"

namespace devicelink {

// The channel to the companion service on the tablet: an adb forward from a Unix socket in
// the user's private runtime folder to the tablet's TCP port 20000, one request word and one
// reply per connection. One object per process (CompanionChannel). A loopback TCP port would
// let any local user talk to the companion, or answer in its place once adb dropped the
// forward; the private socket does neither.
class ADBSocketMan {
public:
    static constexpr int kCompanionPort = 20000;  // the tablet's side of the forward

    // Connect results.
    static constexpr int kConnected = 0;
    static constexpr int kNoDevice = 242;
    static constexpr int kForwardAgainFailed = 276;
    static constexpr int kSecondConnectFailed = 278;
    static constexpr int kConnectFailed = -1;

    // A reply is never taken beyond this size, whatever length the companion announces.
    static constexpr std::size_t kMaxReplyBytes = 64 * 1024 * 1024;
    static constexpr std::size_t kReceiveChunk = 512;
    // A companion silent this long ends the reply (or the request, before the length came).
    static constexpr int kReplySilenceTimeoutMs = 15000;
    // No request lasts longer, however the bytes trickle in: the largest reply (every app
    // with its icon, capped at kMaxReplyBytes) needs about a minute even at 1 MB/s.
    static constexpr int kRequestDeadlineMs = 120000;

    // local_socket_path: the PC side of the forward (CompanionSocketPath(); tests use their own).
    explicit ADBSocketMan(std::string local_socket_path, int silence_timeout_ms = kReplySilenceTimeoutMs,
                          int request_deadline_ms = kRequestDeadlineMs);
    virtual ~ADBSocketMan();
    ADBSocketMan(const ADBSocketMan&) = delete;
    ADBSocketMan& operator=(const ADBSocketMan&) = delete;

    int Connect();
    // 0 when a reply was received and written to a file created anew at reply_path (perhaps
    // shorter than announced); -1 for an empty word or path, a file that cannot be created,
    // nothing sent, or no length.
    int Request(std::string_view word, const std::string& reply_path);
    // Closes the current connection; only the thread running the request does this.
    void CloseSocket();
    // From any thread (closing the program): breaks off the request in progress and makes
    // every later Connect fail. Only shuts the connection down; its owner closes it.
    void Cancel();

    // The last device information reply (mode, Android and kernel versions, maker, MAC).
    struct DeviceInformation {
        std::string mode, android_version, kernel_version, manufacturer, mac_address;
    };
    void SetDeviceInformation(DeviceInformation information);
    DeviceInformation GetDeviceInformation() const;

    // One whole request cycle: connect, request into a reply file in TempDir named after the
    // word, close the socket, hand the file to `read`, delete it. Cycles from several threads
    // run one after another. Returns Connect's code when connecting fails, request_failure
    // when the request fails, else what `read` returns.
    int RunRequestCycle(std::string_view word, int request_failure, const std::function<int(const std::string&)>& read);

private:
    int ConnectSocket();

    const std::string local_socket_path_;
    const int silence_timeout_ms_;
    const int request_deadline_ms_;
    std::mutex socket_lock_;  // guards socket_ and cancelled_: Cancel never meets a closed number
    platform::UniqueFd socket_;
    bool cancelled_ = false;
    std::string forwarded_path_;
    bool forwarded_ = false;
    std::mutex cycle_lock_;
    mutable std::mutex information_lock_;
    DeviceInformation information_;
};

// The PC side of the companion forward: a socket in the user's private runtime folder, or
// nothing when there is no such folder.
std::string CompanionSocketPath();

// Asks the adb server to forward localfilesystem:<local socket> to tcp:<device port> of its one
// tablet; true when it did.
bool AdbForward(const std::string& local_socket_path, int device_port = ADBSocketMan::kCompanionPort);

// The bytes sent for a request: the text itself when it is valid UTF-8, else nothing (and the
// diagnostic "Invalid UTF-8 sequence.").
std::optional<std::string> WideToUtf8(std::string_view text);

// The process's channel, created at start-up and deleted at exit.
extern ADBSocketMan* CompanionChannel;

}  // namespace devicelink
