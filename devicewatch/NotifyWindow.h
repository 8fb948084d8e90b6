#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "devicewatch/DeviceInterfaces.h"
#include "platform/UsbInterfaceWatcher.h"
#include "platform/Waitable.h"
#include "platform/WindowEndpoint.h"
#include "platform/WorkerThread.h"

namespace DeviceDetectLibrary {

// What a device-change notice carries.
struct DeviceBroadcast {
    std::uint32_t devicetype = 0;
    InterfaceClassGuid classguid;
    std::string name;  // the interface path
};

class NotifyWindow;

// One interface class's notice registration at a notify window; cancelled when released,
// even after the window is gone.
class DeviceNotification {
public:
    ~DeviceNotification();
    DeviceNotification(const DeviceNotification&) = delete;
    DeviceNotification& operator=(const DeviceNotification&) = delete;

private:
    friend class NotifyWindow;
    struct Registry;
    DeviceNotification(std::shared_ptr<Registry> registry, const InterfaceClassGuid& interface_class)
        : registry_(std::move(registry)), class_(interface_class) {}

    std::shared_ptr<Registry> registry_;
    InterfaceClassGuid class_;
};

// The hidden window through which device-change notices reach the watcher, on a thread of
// its own. Other processes of the user find it by its class name and may close it; nothing
// else they send is accepted. At most one exists in a process.
class NotifyWindow {
public:
    static constexpr const char* kClassName = "ADBNotifyWindow";

    // Returns once the window exists. std::runtime_error when one exists already or the
    // window cannot be created.
    explicit NotifyWindow(IDeviceChanged& receiver);
    // Closes the window and waits for its thread.
    ~NotifyWindow();
    NotifyWindow(const NotifyWindow&) = delete;
    NotifyWindow& operator=(const NotifyWindow&) = delete;

    // Notices of the class's interfaces arriving and leaving go to the receiver from now on.
    // Nothing when they cannot be had.
    std::unique_ptr<DeviceNotification> RegisterDeviceNotification(const InterfaceClassGuid& interface_class);
    // Signalled once the window is closed and its thread has ended.
    platform::Waitable& Closed() { return *thread_; }

private:
    struct Message {
        std::uint32_t message = 0;
        std::uint64_t wparam = 0;
        std::optional<DeviceBroadcast> broadcast;
    };

    unsigned Run();
    bool CreateWindow();
    void DestroyWindow();
    void PostMessage(Message message);
    Message GetMessage();
    void WindowProc(const Message& message);
    void OnDeviceChange(std::uint64_t event, const DeviceBroadcast& broadcast);
    void OnUsbChange(bool arrived, const std::string& name);

    IDeviceChanged& receiver_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> created_{false};
    platform::Event ready_{true};

    std::mutex queue_lock_;
    std::deque<Message> queue_;
    platform::Event queued_{true};

    std::shared_ptr<DeviceNotification::Registry> registry_;
    std::unique_ptr<platform::WindowEndpoint> endpoint_;  // touched by the window thread only
    std::unique_ptr<platform::WorkerThread> thread_;
};

}  // namespace DeviceDetectLibrary
