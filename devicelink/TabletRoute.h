#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "devicelink/AdbDeviceReplies.h"
#include "devicelink/AdbHost.h"
#include "devicelink/AppListReply.h"
#include "devicelink/DeviceQueries.h"

namespace devicelink {

// What the pages ask of the connected tablet. Two routes answer: the companion service
// (whenever it answers) and adb alone (the tablet's own getprop and df). The home page chooses
// one per connection; the pages never ask which.
class ITabletRoute {
public:
    virtual ~ITabletRoute() = default;
    // 0, or a code of DeviceQueries.h.
    virtual int GetDeviceInfo(DeviceDetails& details) = 0;
    virtual int GetStorageInfo(StorageFigures& figures) = 0;
    // The installed user or system apps (never the companion), each handed over as it is read;
    // `each` returning false stops the walk. False when the tablet did not answer in full.
    virtual bool ListApps(bool system, const std::function<bool(AppEntry&&)>& each) = 0;
    // The user apps as the store pages take them (AppSimpleListJson's array); nothing when the
    // tablet did not answer in full.
    virtual std::optional<std::string> SimpleAppList() = 0;
    // `length` bytes at `offset` of a file on the tablet (an APK's parts); nothing when the
    // route cannot read files or the read came short.
    virtual std::optional<std::string> ReadFileRange(const std::string& path, std::uint64_t offset, std::uint64_t length) = 0;
    // The tablet's language and region as its launcher picks labels ("zh-CN"); empty when not
    // known (the companion names its apps itself).
    virtual std::string Locale() { return {}; }
    virtual bool ViaCompanion() const = 0;
};

class CompanionRoute final : public ITabletRoute {
public:
    explicit CompanionRoute(ADBSocketMan& channel) : channel_(channel) {}
    int GetDeviceInfo(DeviceDetails& details) override { return devicelink::GetDeviceInfo(channel_, details); }
    int GetStorageInfo(StorageFigures& figures) override { return devicelink::GetStorageInfo(channel_, figures); }
    bool ListApps(bool system, const std::function<bool(AppEntry&&)>& each) override;
    std::optional<std::string> SimpleAppList() override;
    std::optional<std::string> ReadFileRange(const std::string&, std::uint64_t, std::uint64_t) override { return std::nullopt; }
    bool ViaCompanion() const override { return true; }

private:
    ADBSocketMan& channel_;
};

// The tablet with this serial through the adb server's host protocol; one shell request per
// question.
class AdbOnlyRoute final : public ITabletRoute {
public:
    explicit AdbOnlyRoute(std::string serial, AdbHostClient host = AdbHostClient()) : serial_(std::move(serial)), host_(host) {}
    int GetDeviceInfo(DeviceDetails& details) override;
    int GetStorageInfo(StorageFigures& figures) override;
    // From `pm list packages -f`, `dumpsys package packages` and the APK files' sizes (`stat`,
    // else `ls -l`, else the sync protocol: a few requests for the whole list): names, versions,
    // sizes and paths; the label is the package name until the APK is read.
    bool ListApps(bool system, const std::function<bool(AppEntry&&)>& each) override;
    std::optional<std::string> SimpleAppList() override;
    // The tablet's own dd through "exec:" where it is binary-safe (Android 5+ with shell_v2 or
    // cmd): byte-exact where dd knows iflag (Android 10+), else in whole blocks cut here. Before
    // Android 7: whole blocks into a scratch file pulled over the sync protocol. Last, a pull of
    // the whole file when it is small enough, kept for the next ranges of the same file.
    std::optional<std::string> ReadFileRange(const std::string& path, std::uint64_t offset, std::uint64_t length) override;
    static constexpr std::uint64_t kRangeBlockBytes = 512;
    static constexpr std::uint64_t kMaxRangeBytes = 64u << 20;
    static constexpr std::size_t kMaxWholePullBytes = 32u << 20;
    static constexpr const char* kScratchFolder = "/data/local/tmp/";
    // persist.sys.locale, else ro.product.locale, else persist.sys.language and country (Android
    // before 5); asked once.
    std::string Locale() override;
    bool ViaCompanion() const override { return false; }
    const std::string& Serial() const { return serial_; }

private:
    ShellReply Shell(const std::string& command);
    // The tablet's adb features, asked once; a route is shared by the pages' threads.
    std::optional<std::string> Features();
    // The range by one way: nothing when that way gave nothing, a shorter text when the file
    // ends before the range does.
    std::optional<std::string> ReadBlocksThroughExec(const std::string& path, std::uint64_t offset, std::uint64_t length);
    std::optional<std::string> ReadBlocksThroughScratchFile(const std::string& path, std::uint64_t offset, std::uint64_t length);
    std::optional<std::string> ReadThroughWholePull(const std::string& path, std::uint64_t offset, std::uint64_t length);
    // The locale `getprop` gave (GetDeviceInfo's answer or Locale's own question), kept.
    void KeepLocale(const std::map<std::string, std::string>& properties);

    std::string serial_;
    AdbHostClient host_;
    std::mutex features_lock_;
    std::optional<std::string> features_;  // guarded by features_lock_
    std::optional<std::string> locale_;    // guarded by features_lock_
    enum class ByteFlags { kUnknown, kKnown, kRefused };
    std::atomic<ByteFlags> dd_byte_flags_{ByteFlags::kUnknown};  // learnt from the first range
    std::mutex pulled_lock_;
    std::string pulled_path_, pulled_bytes_;  // the last whole file pulled; guarded by pulled_lock_
};

// The route of the current connection: the one the home page chose, else the companion's.
// Nothing before the companion channel exists.
std::shared_ptr<ITabletRoute> CurrentTabletRoute();
// Chooses the route; nothing goes back to the companion.
void SetTabletRoute(std::shared_ptr<ITabletRoute> route);

// The one tablet the adb server lists, whatever its state; nothing for none, two or no answer.
std::optional<ListedDevice> SoleListedDevice(const AdbHostClient& host = AdbHostClient());

// The serial of the one tablet adb reports as "device", if there is exactly one.
std::optional<std::string> SoleDeviceSerial(const AdbHostClient& host = AdbHostClient());

}  // namespace devicelink
