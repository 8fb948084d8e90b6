#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/UniqueFd.h"
#include "platform/Waitable.h"

namespace tabletsim {

class AdbSession;
class TabletState;

// The device end of adb on a loopback port. While present it keeps itself attached to the
// adb server (host:emulator:<port>), also after the server restarts; while away it refuses
// every connection, as an unplugged or rebooting tablet would.
class AdbDevice {
public:
    static constexpr int kReattachIntervalMs = 300;

    AdbDevice(TabletState& tablet, int companion_port, int adb_server_port);
    ~AdbDevice();
    bool Start();

    int Port() const { return port_; }
    // adb's name for it: emulator-<port - 1>.
    std::string Serial() const { return "emulator-" + std::to_string(port_ - 1); }

    void SetPresent(bool present);
    bool Present() const { return present_; }
    // Called with false when a reboot takes the tablet away and with true when it comes
    // back: a rebooting tablet's USB interface is gone meanwhile. Set before Start.
    void SetRebootHook(std::function<void(bool present)> hook) { reboot_hook_ = std::move(hook); }
    // Called once an "efex" reboot has taken the tablet away: it is in its flashing mode now.
    // Set before Start.
    void SetFlashModeHook(std::function<void()> hook) { flash_mode_hook_ = std::move(hook); }
    // Drops the link and comes back after the downtime in the mode's state ("recovery" for
    // "recovery", "device" otherwise); "efex" and a reboot that never returns stay away.
    void Reboot(const std::string& mode);
    std::string State() const;

private:
    void Accept();
    void KeepAttached();
    void RunSession(int socket);
    void DropSessions();

    TabletState& tablet_;
    int companion_port_;
    int adb_server_port_;
    platform::UniqueFd listener_;
    int port_ = 0;
    std::atomic<bool> present_{true};
    platform::Event stop_{true};
    platform::Event attached_{false};  // the server connected to us
    platform::Event plugged_{false};
    std::thread accept_thread_;
    std::thread attach_thread_;
    std::thread reboot_thread_;
    std::function<void(bool)> reboot_hook_;
    std::function<void()> flash_mode_hook_;

    mutable std::mutex lock_;
    std::condition_variable sessions_done_;
    std::string state_ = "device";
    bool rebooting_ = false;
    std::list<AdbSession*> sessions_;
    int running_sessions_ = 0;
};

}  // namespace tabletsim
