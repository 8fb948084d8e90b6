#include "platform/UsbInterfaceWatcher.h"

#include <libudev.h>

#include <vector>

#include "platform/UsbAdbInterfaces.h"

namespace platform {
namespace {

std::set<std::string> PresentNames() {
    std::set<std::string> names;
    for (const auto& adb : ListAdbInterfaces()) names.insert(adb.name);
    return names;
}

// udev's notices for the usb subsystem; inactive when udev cannot be reached.
class UdevNotices {
public:
    UdevNotices() {
        udev_ = udev_new();
        if (!udev_) return;
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor_) < 0)
            Release();
    }
    ~UdevNotices() { Release(); }
    UdevNotices(const UdevNotices&) = delete;
    UdevNotices& operator=(const UdevNotices&) = delete;

    bool Active() const { return monitor_ != nullptr; }
    int Fd() const { return udev_monitor_get_fd(monitor_); }
    void Drain() {
        while (udev_device* device = udev_monitor_receive_device(monitor_)) udev_device_unref(device);
    }

private:
    void Release() {
        if (monitor_) udev_monitor_unref(monitor_);
        if (udev_) udev_unref(udev_);
        monitor_ = nullptr;
        udev_ = nullptr;
    }

    udev* udev_ = nullptr;
    udev_monitor* monitor_ = nullptr;
};

}  // namespace

std::unique_ptr<UsbInterfaceWatcher> UsbInterfaceWatcher::Start(Callback callback, int poll_interval_ms) {
    std::unique_ptr<UsbInterfaceWatcher> watcher(new UsbInterfaceWatcher(std::move(callback), poll_interval_ms));
    // What is present when Start returns is the starting point, whenever the thread runs.
    watcher->thread_ = WorkerThread::Start([self = watcher.get(), known = PresentNames()] { return self->Watch(known); });
    if (!watcher->thread_) return nullptr;
    return watcher;
}

UsbInterfaceWatcher::~UsbInterfaceWatcher() {
    stop_.Set();
    if (thread_) thread_->Join();
}

unsigned UsbInterfaceWatcher::Watch(std::set<std::string> known) {
    std::unique_ptr<UdevNotices> udev;
    if (UsbSysfsRoot() == "/sys") {
        udev = std::make_unique<UdevNotices>();
        if (!udev->Active()) udev.reset();
    }
    std::unique_ptr<DescriptorWaitable> notices;
    if (udev) notices = std::make_unique<DescriptorWaitable>(udev->Fd());
    for (;;) {
        const int woken = notices ? WaitForAny({&stop_, notices.get()}, poll_ms_) : WaitForAny({&stop_}, poll_ms_);
        if (woken == 0 || woken == kWaitFailed) return 0;
        if (woken == 1) udev->Drain();
        const std::set<std::string> now = PresentNames();
        for (const auto& name : known)
            if (!now.count(name)) callback_(false, name);
        for (const auto& name : now)
            if (!known.count(name)) callback_(true, name);
        known = now;
    }
}

}  // namespace platform
