#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace devicelink {

// The channel to the companion service on the tablet: an adb forward of TCP port 20000, one
// request word and one reply per connection. One object per process (CompanionChannel).
class ADBSocketMan {
public:
    static constexpr int kCompanionPort = 20000;
    static constexpr const char* kDeviceHost = "127.0.0.1";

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

    // local_port: the PC side of the forward (20000; tests use a port of their own).
    explicit ADBSocketMan(int local_port = kCompanionPort, int silence_timeout_ms = kReplySilenceTimeoutMs);
    virtual ~ADBSocketMan();
    ADBSocketMan(const ADBSocketMan&) = delete;
    ADBSocketMan& operator=(const ADBSocketMan&) = delete;

    int Connect();
    // 0 when a reply was received and written to reply_path (perhaps shorter than announced);
    // -1 for an empty word or path, a file that cannot be opened, nothing sent, or no length.
    int Request(std::string_view word, const std::string& reply_path);
    void CloseSocket();

    // The last device information reply (mode, Android and kernel versions, maker, MAC).
    struct DeviceInformation {
        std::string mode, android_version, kernel_version, manufacturer, mac_address;
    };
    void SetDeviceInformation(DeviceInformation information);
    DeviceInformation GetDeviceInformation() const;

    // One whole request cycle: connect, request into ExeDir + word + ".xml", close the socket,
    // hand the file to `read`, delete it. Cycles from several threads run one after another.
    // Returns Connect's code when connecting fails, request_failure when the request fails,
    // else what `read` returns.
    int RunRequestCycle(std::string_view word, int request_failure, const std::function<int(const std::string&)>& read);

private:
    int ConnectSocket();

    int local_port_;
    int silence_timeout_ms_;
    int socket_ = -1;
    int forwarded_port_ = 0;
    bool forwarded_ = false;
    std::mutex cycle_lock_;
    mutable std::mutex information_lock_;
    DeviceInformation information_;
};

// adb forward tcp:<local> tcp:<device>; true when adb's output holds no "error".
bool AdbForward(int local_port, int device_port = ADBSocketMan::kCompanionPort);

// The bytes sent for a request: the text itself when it is valid UTF-8, else nothing (and the
// diagnostic "Invalid UTF-8 sequence.").
std::optional<std::string> WideToUtf8(std::string_view text);

// The process's channel, created at start-up and deleted at exit.
extern ADBSocketMan* CompanionChannel;

}  // namespace devicelink
