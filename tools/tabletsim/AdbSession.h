#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "tools/tabletsim/AdbMessage.h"

namespace tabletsim {

class TabletState;
class SyncService;

// What a session needs from its device.
struct SessionHost {
    TabletState* tablet;
    std::string state;              // "device" or "recovery"
    int companion_port;             // where "tcp:20000" goes
    std::function<void(const std::string& mode)> reboot;  // "", "recovery", "efex"
};

// One connection from the adb server: the handshake, then streams with flow control (one
// WRTE in flight per stream, each answered by OKAY). Runs on the caller's thread until the
// connection ends; Shutdown may be called from any thread.
class AdbSession {
public:
    AdbSession(int socket, SessionHost host);
    ~AdbSession();
    void Run();
    void Shutdown();
    bool Connected() const;
    // The user allowed debugging (the unauthorised fault was cleared): a host waiting with its
    // public key is let in.
    void AllowIfAuthorised();

private:
    struct Stream;

    void Handle(const AdbMessage& message);
    void Accept();  // lock held: the handshake's answer
    void Open(std::uint32_t remote_id, const std::string& service);
    void Write(std::uint32_t local_id, const std::string& data);
    void Queue(std::uint32_t local_id, std::string data, bool close_after);
    void Flush(Stream& stream);
    void Send(const AdbMessage& message);
    void Relay(std::uint32_t local_id, int companion);

    int socket_;
    SessionHost host_;
    std::uint32_t max_payload_ = 4096;
    mutable std::mutex lock_;
    bool connected_ = false;
    bool awaiting_user_ = false;  // a public key came while unauthorised
    std::uint32_t next_id_ = 1;
    std::map<std::uint32_t, std::unique_ptr<Stream>> streams_;
    std::mutex link_lock_;  // whole messages, one at a time, at the link's speed
    std::chrono::steady_clock::time_point link_free_at_;
    int active_relays_ = 0;  // relay threads own their companion connection and close it
    std::condition_variable relays_done_;
};

}  // namespace tabletsim
