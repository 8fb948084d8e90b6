#include "platform/UsbInterfaceWatcher.h"

#include <libudev.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <vector>

#include "platform/UniqueFd.h"
#include "platform/UsbAdbInterfaces.h"

namespace platform {
namespace {

std::set<std::string> PresentNames() {
    std::set<std::string> names;
    for (const auto& adb : ListAdbInterfaces()) names.insert(adb.name);
    return names;
}

// What wakes the watcher at once on a change; it still looks every poll interval as well.
class ChangeNotices {
public:
    virtual ~ChangeNotices() = default;
    virtual bool Active() const = 0;
    virtual int Fd() const = 0;
    virtual void Drain() = 0;
};

// udev's notices for the usb subsystem; inactive when udev cannot be reached.
class UdevNotices final : public ChangeNotices {
public:
    UdevNotices() {
        udev_ = udev_new();
        if (!udev_) return;
        monitor_ = udev_monitor_new_from_netlink(udev_, "udev");
        if (!monitor_ || udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", nullptr) < 0 ||
            udev_monitor_enable_receiving(monitor_) < 0)
            Release();
    }
    ~UdevNotices() override { Release(); }
    UdevNotices(const UdevNotices&) = delete;
    UdevNotices& operator=(const UdevNotices&) = delete;

    bool Active() const override { return monitor_ != nullptr; }
    int Fd() const override { return udev_monitor_get_fd(monitor_); }
    void Drain() override {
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

// Under a test root nothing sends udev's notices: the folder of the USB devices is watched
// instead (a simulated tablet adds its interface folder whole). Inactive until the folder exists.
class FolderNotices final : public ChangeNotices {
public:
    explicit FolderNotices(const std::string& folder) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
        if (fd_.Valid() && ::inotify_add_watch(fd_.Get(), folder.c_str(), IN_CREATE | IN_DELETE | IN_MOVED_TO | IN_MOVED_FROM) < 0)
            fd_.Reset();
    }
    bool Active() const override { return fd_.Valid(); }
    int Fd() const override { return fd_.Get(); }
    void Drain() override {
        char events[4096];
        while (::read(fd_.Get(), events, sizeof events) > 0) {
        }
    }

private:
    UniqueFd fd_;
};

std::unique_ptr<ChangeNotices> MakeChangeNotices() {
    std::unique_ptr<ChangeNotices> notices;
    if (UsbSysfsRoot() == "/sys")
        notices = std::make_unique<UdevNotices>();
    else
        notices = std::make_unique<FolderNotices>(UsbSysfsRoot() + "/bus/usb/devices");
    if (!notices->Active()) notices.reset();
    return notices;
}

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
    std::unique_ptr<ChangeNotices> notices;
    std::unique_ptr<DescriptorWaitable> woken_by_notice;
    for (;;) {
        if (!notices) {  // asked again on each look: a test root's folder may appear later
            notices = MakeChangeNotices();
            if (notices) woken_by_notice = std::make_unique<DescriptorWaitable>(notices->Fd());
        }
        const int woken = notices ? WaitForAny({&stop_, woken_by_notice.get()}, poll_ms_) : WaitForAny({&stop_}, poll_ms_);
        if (woken == 0 || woken == kWaitFailed) return 0;
        if (woken == 1) notices->Drain();
        const std::set<std::string> now = PresentNames();
        for (const auto& name : known)
            if (!now.count(name)) callback_(false, name);
        for (const auto& name : now)
            if (!known.count(name)) callback_(true, name);
        known = now;
    }
}

}  // namespace platform
