#pragma once

#include <map>
#include <string>

#include "devicewatch/DeviceInterfaces.h"

namespace DeviceDetectLibrary {

// Reports ADB devices coming and going on the console (and to the debugger output) and
// starts the helper program for each device that appears. Runs under the watcher's lock.
class ADBDeviceWatchOB final : public IDeviceWatcherObserver {
public:
    explicit ADBDeviceWatchOB(std::string helper_path) : helper_path_(std::move(helper_path)) {}

    void OnDeviceAppeared(const DeviceInfo& device) override;
    void OnDeviceDisappeared(const DeviceInfo& device) override;

private:
    std::map<std::string, DeviceInfo> reported_;
    std::string helper_path_;
};

// Starts the program on its own, without waiting for it; it does not share our input.
// A failed start is not reported.
void StartHelperProgram(const std::string& path);

}  // namespace DeviceDetectLibrary
