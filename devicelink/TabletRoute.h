#pragma once

#include <memory>
#include <optional>
#include <string>

#include "devicelink/AdbDeviceReplies.h"
#include "devicelink/AdbHost.h"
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
    virtual bool ViaCompanion() const = 0;
};

class CompanionRoute final : public ITabletRoute {
public:
    explicit CompanionRoute(ADBSocketMan& channel) : channel_(channel) {}
    int GetDeviceInfo(DeviceDetails& details) override { return devicelink::GetDeviceInfo(channel_, details); }
    int GetStorageInfo(StorageFigures& figures) override { return devicelink::GetStorageInfo(channel_, figures); }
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
    bool ViaCompanion() const override { return false; }
    const std::string& Serial() const { return serial_; }

private:
    ShellReply Shell(const std::string& command);

    std::string serial_;
    AdbHostClient host_;
    std::optional<std::string> features_;  // asked once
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
