#include "devicewatch/AdbDeviceWatchOB.h"

#include <fcntl.h>

#include <cstdio>

#include "platform/ChildProcess.h"
#include "platform/Diagnostics.h"

namespace DeviceDetectLibrary {
namespace {

void ReportLine(const std::string& line) {
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    platform::OutputDebugString(line + "\n");
}

}  // namespace

void StartHelperProgram(const std::string& path) {
    platform::UniqueFd no_input(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    platform::SpawnRequest request;
    request.argv = {path};
    request.stdin_fd = no_input.Get();
    request.own_session = true;
    platform::ChildProcess::Spawn(request);  // reaped on its own when it ends
}

void ADBDeviceWatchOB::OnDeviceAppeared(const DeviceInfo& device) {
    ReportLine("Appeared new device: " + device.name);
    ReportLine("    Device description: " + device.props.description);
    ReportLine("    Device path: " + device.props.path);
    ReportLine("    Friendly name: " + device.props.friendlyName);
    ReportLine("    Hardware ID: " + device.props.hardwareId);
    ReportLine("    Physical device name: " + device.props.physicalName);
    reported_[device.key] = device;
    StartHelperProgram(helper_path_);
}

void ADBDeviceWatchOB::OnDeviceDisappeared(const DeviceInfo& device) {
    const auto found = reported_.find(device.key);
    ReportLine("Disappeared device: " + (found == reported_.end() ? std::string() : found->second.name));
    if (found != reported_.end()) reported_.erase(found);
}

}  // namespace DeviceDetectLibrary
