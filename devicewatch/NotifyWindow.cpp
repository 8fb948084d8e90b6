/*
 * Models a message window as a queue drained by one thread. Closes from other processes and USB
 * changes are only posted to the queue, so the receiver is called on the window's thread alone.
 * Shutting down is a chain: WM_CLOSE runs DestroyWindow, that handles WM_DESTROY, which posts
 * WM_QUIT, which ends Run. The registry, shared with the DeviceNotification objects, outlives the
 * window for as long as one of them remains.
 */
#include "devicewatch/NotifyWindow.h"

#include <algorithm>
#include <stdexcept>

#include "platform/TextCodec.h"
#include "platform/WindowMessages.h"

namespace DeviceDetectLibrary {
namespace {

constexpr std::uint32_t WM_DESTROY = 0x0002;
constexpr std::uint32_t WM_QUIT = 0x0012;
constexpr std::uint32_t WM_DEVICECHANGE = 0x0219;
constexpr std::uint64_t DBT_DEVICEARRIVAL = 0x8000;
constexpr std::uint64_t DBT_DEVICEREMOVECOMPLETE = 0x8004;
constexpr std::uint32_t DBT_DEVTYP_DEVICEINTERFACE = 5;

// The process's one window: claimed in the constructor, given back by the destructor or by a
// failed start.
std::atomic<NotifyWindow*> g_notify_window{nullptr};

}  // namespace

// The registered classes (one entry per registration) and the USB watcher that serves them.
struct DeviceNotification::Registry {
    std::mutex lock;
    std::vector<InterfaceClassGuid> classes;
    std::unique_ptr<platform::UsbInterfaceWatcher> usb;
    // Set once and not cleared again: later registrations are refused and a second DestroyWindow
    // does nothing.
    bool window_gone = false;
};

DeviceNotification::~DeviceNotification() {
    std::lock_guard guard(registry_->lock);
    // Takes out a single entry, as a class may be registered more than once: of two entries for
    // one class, releasing one leaves the other receiving notices.
    const auto found = std::find(registry_->classes.begin(), registry_->classes.end(), class_);
    if (found != registry_->classes.end()) registry_->classes.erase(found);
}

NotifyWindow::NotifyWindow(IDeviceChanged& receiver)
    : receiver_(receiver), registry_(std::make_shared<DeviceNotification::Registry>()) {
    NotifyWindow* none = nullptr;
    if (!g_notify_window.compare_exchange_strong(none, this))
        throw std::runtime_error("Only one instance of the NotifyWindow can be created");
    thread_ = platform::WorkerThread::Start([this] { return Run(); });
    // Run sets ready_ whether or not the window was created, so this wait ends either way and
    // created_ tells which it was.
    if (thread_) platform::WaitFor(ready_, platform::kInfinite);
    if (!thread_ || !created_) {
        // No destructor runs for a constructor that throws, so the thread is joined and the slot
        // given back here.
        if (thread_) thread_->Join();
        g_notify_window = nullptr;
        throw std::runtime_error(thread_ ? "Cannot create the notify window" : "Cannot create thread");
    }
}

NotifyWindow::~NotifyWindow() {
    // The flag ends the loop after the message in hand, leaving queued notices unhandled; the
    // close that follows wakes a thread waiting on an empty queue.
    stop_ = true;
    PostMessage({platform::WM_CLOSE, 0, std::nullopt});
    thread_->Join();
    DestroyWindow();  // the loop may have ended on the stop flag before the close came
    g_notify_window = nullptr;
}

unsigned NotifyWindow::Run() {
    created_ = CreateWindow();
    ready_.Set();
    if (!created_) return 1;
    for (;;) {
        const Message message = GetMessage();
        if (message.message == WM_QUIT) break;
        WindowProc(message);
        if (stop_) break;
    }
    return 0;
}

bool NotifyWindow::CreateWindow() {
    endpoint_ = platform::WindowEndpoint::Open(kClassName, [this](const platform::EndpointRequest& request) {
        if (request.kind != platform::EndpointRequestKind::Post || request.message != platform::WM_CLOSE) return false;
        // Only queued, because DestroyWindow releases this endpoint and must not do so from inside
        // the endpoint's own callback.
        PostMessage({platform::WM_CLOSE, 0, std::nullopt});
        return true;
    });
    return endpoint_ != nullptr;
}

void NotifyWindow::DestroyWindow() {
    std::unique_ptr<platform::UsbInterfaceWatcher> usb;
    {
        std::lock_guard guard(registry_->lock);
        // A window closed from outside comes here again from the destructor; only the first pass
        // goes on.
        if (registry_->window_gone) return;
        registry_->window_gone = true;
        usb = std::move(registry_->usb);
    }
    usb.reset();  // outside the lock: its last notice may be waiting for it
    endpoint_.reset();
    WindowProc({WM_DESTROY, 0, std::nullopt});
}

void NotifyWindow::PostMessage(Message message) {
    std::lock_guard guard(queue_lock_);
    queue_.push_back(std::move(message));
    queued_.Set();
}

NotifyWindow::Message NotifyWindow::GetMessage() {
    for (;;) {
        {
            std::lock_guard guard(queue_lock_);
            if (!queue_.empty()) {
                Message message = std::move(queue_.front());
                queue_.pop_front();
                return message;
            }
            // Reset under the lock that PostMessage holds for its push and Set: a message posted
            // just after the empty check sets the event again, so the wait below does not sleep
            // through it.
            queued_.Reset();
        }
        // A failed wait counts as a quit, so the loop ends instead of spinning.
        if (!platform::WaitFor(queued_, platform::kInfinite)) return {WM_QUIT, 0, std::nullopt};
    }
}

void NotifyWindow::WindowProc(const Message& message) {
    switch (message.message) {
        case platform::WM_CLOSE: DestroyWindow(); break;
        case WM_DESTROY: PostMessage({WM_QUIT, 0, std::nullopt}); break;
        case WM_DEVICECHANGE:
            if (message.broadcast) OnDeviceChange(message.wparam, *message.broadcast);
            break;
        default: break;
    }
}

void NotifyWindow::OnDeviceChange(std::uint64_t event, const DeviceBroadcast& broadcast) {
    if (broadcast.devicetype != DBT_DEVTYP_DEVICEINTERFACE) return;
    try {
        if (event == DBT_DEVICEARRIVAL) {
            receiver_.InterfaceArrived(broadcast.classguid);
        } else if (event == DBT_DEVICEREMOVECOMPLETE) {
            DeviceInfo removed;
            // The key must be formed as EnumerateClass forms it, or the device is not found: a
            // path "usb-ab1" is stored and looked up as "USB-AB1".
            removed.key = platform::AsciiUpper(broadcast.name);
            receiver_.InterfaceRemoved(removed);
        }
    } catch (const std::exception&) {
        // the next notice tries again
    }
}

void NotifyWindow::OnUsbChange(bool arrived, const std::string& name) {
    {
        std::lock_guard guard(registry_->lock);
        // The USB watcher keeps running after the last ADB registration is released, so its
        // changes are dropped here.
        if (std::find(registry_->classes.begin(), registry_->classes.end(), kAdbInterfaceClass) == registry_->classes.end()) return;
    }
    PostMessage({WM_DEVICECHANGE, arrived ? DBT_DEVICEARRIVAL : DBT_DEVICEREMOVECOMPLETE,
                 DeviceBroadcast{DBT_DEVTYP_DEVICEINTERFACE, kAdbInterfaceClass, name}});
}

std::unique_ptr<DeviceNotification> NotifyWindow::RegisterDeviceNotification(const InterfaceClassGuid& interface_class) {
    std::lock_guard guard(registry_->lock);
    if (registry_->window_gone) return nullptr;
    // The first ADB registration starts the USB watcher and later ones share it. When it cannot
    // start, nothing is recorded. A change reported by another thread meanwhile waits in
    // OnUsbChange for this lock, and so finds the class listed.
    if (interface_class == kAdbInterfaceClass && !registry_->usb) {
        registry_->usb = platform::UsbInterfaceWatcher::Start([this](bool arrived, const std::string& name) { OnUsbChange(arrived, name); });
        if (!registry_->usb) return nullptr;
    }
    registry_->classes.push_back(interface_class);
    // The constructor is private and open to this class as a friend, which std::make_unique is
    // not.
    return std::unique_ptr<DeviceNotification>(new DeviceNotification(registry_, interface_class));
}

}  // namespace DeviceDetectLibrary
