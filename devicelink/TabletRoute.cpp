#include "devicelink/TabletRoute.h"

#include <mutex>

#include "devicelink/ADBSocketMan.h"
#include "devicelink/AdbDeviceReplies.h"

namespace devicelink {
namespace {

std::mutex route_lock;
std::shared_ptr<ITabletRoute> chosen_route;

}  // namespace

ShellReply AdbOnlyRoute::Shell(const std::string& command) {
    if (!features_) {
        const HostReply features = host_.Query("host-serial:" + serial_ + ":features");
        if (!features.okay) return {features, {}, {}, -1};
        features_ = features.text;
    }
    return host_.Shell(serial_, command, *features_);
}

int AdbOnlyRoute::GetDeviceInfo(DeviceDetails& details) {
    // The kernel's release first: getprop's values may run over lines, so nothing follows it.
    const ShellReply reply = Shell("uname -r; getprop");
    if (!reply.reply.okay) return kDeviceInfoConnectFailed;
    std::string_view output = reply.output;
    const std::size_t first_end = output.find('\n');
    const std::string kernel = first_end != std::string_view::npos && !output.starts_with('[') ? std::string(output.substr(0, first_end)) : "";
    const auto properties = ReadGetprop(output);
    const auto model = properties.find("ro.product.model");
    if (model == properties.end()) return kDeviceInfoNoElement;
    const auto property = [&](const char* key) {
        const auto it = properties.find(key);
        return it == properties.end() ? std::string() : it->second;
    };
    details = {model->second, property("ro.build.version.release"), kernel, property("ro.product.manufacturer"), {}};
    if (CompanionChannel)
        CompanionChannel->SetDeviceInformation({details.mode, details.android_version, details.kernel_version, details.manufacturer, {}});
    return 0;
}

int AdbOnlyRoute::GetStorageInfo(StorageFigures& figures) {
    const ShellReply reply = Shell("df");
    if (!reply.reply.okay) return kStorageConnectFailed;
    const auto read = ReadDf(reply.output);
    if (!read) return kStorageNoElement;
    figures = *read;
    return 0;
}

std::shared_ptr<ITabletRoute> CurrentTabletRoute() {
    std::lock_guard guard(route_lock);
    if (chosen_route) return chosen_route;
    if (!CompanionChannel) return nullptr;
    return std::make_shared<CompanionRoute>(*CompanionChannel);
}

void SetTabletRoute(std::shared_ptr<ITabletRoute> route) {
    std::lock_guard guard(route_lock);
    chosen_route = std::move(route);
}

std::optional<ListedDevice> SoleListedDevice(const AdbHostClient& host) {
    const HostReply reply = host.Query("host:devices");
    if (!reply.okay) return std::nullopt;
    const auto devices = ReadDeviceList(reply.text);
    if (devices.size() != 1) return std::nullopt;
    return devices.front();
}

std::optional<std::string> SoleDeviceSerial(const AdbHostClient& host) {
    const HostReply reply = host.Query("host:devices");
    if (!reply.okay) return std::nullopt;
    std::optional<std::string> serial;
    for (const auto& device : ReadDeviceList(reply.text)) {
        if (device.state != "device") continue;
        if (serial) return std::nullopt;
        serial = device.serial;
    }
    return serial;
}

}  // namespace devicelink
