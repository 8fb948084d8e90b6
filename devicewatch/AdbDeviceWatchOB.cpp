#include "devicewatch/AdbDeviceWatchOB.h"

#include <cstdio>

#include "platform/ChildProcess.h"
#include "platform/Diagnostics.h"

namespace DeviceDetectLibrary {
namespace {

// The device chooses its product and interface strings: control characters (C0, DEL and the
// UTF-8 form of C1) become '?', so that no device can send escapes to the terminal.
std::string PrintableText(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
            static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            out += '?';
            ++i;
        } else {
            out += c < 0x20 || c == 0x7F ? '?' : text[i];
        }
    }
    return out;
}

void ReportLine(const std::string& raw_line) {
    const std::string line = PrintableText(raw_line);
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    platform::OutputDebugString(line + "\n");
}

}  // namespace

void StartHelperProgram(const std::string& path) {
    // The helper has no console of ours: what it writes must not mix into the report.
    const platform::UniqueFd nowhere = platform::OpenNullDevice();
    platform::SpawnRequest request;
    request.argv = {path};
    request.stdin_fd = nowhere.Get();
    request.stdout_fd = nowhere.Get();
    request.stderr_fd = nowhere.Get();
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
