#include "devicewatch/DeviceSentry.h"

#include <cstdio>
#include <memory>

#include "devicewatch/AdbDeviceWatchOB.h"
#include "devicewatch/DeviceWatcher.h"
#include "platform/Diagnostics.h"
#include "platform/FileIo.h"
#include "platform/NamedMutex.h"
#include "platform/ProgramPaths.h"
#include "platform/TextCodec.h"
#include "platform/WindowEndpoint.h"
#include "platform/WindowMessages.h"

namespace DeviceDetectLibrary {
namespace {

// A character on the input, the input's end, or the notify window closed from outside.
void WaitForCharacterOrClose(DeviceWatcher& watcher) {
    platform::DescriptorWaitable input(platform::kStandardInput);
    if (platform::WaitForAny({&input, watcher.NotifyWindowClosed()}, platform::kInfinite) == 0) {
        char character = 0;
        platform::ReadSome(platform::kStandardInput, &character, 1);
    }
}

int RunStart() {
    bool already_existed = false;
    // Kept in a local until the return, so the name stays taken for the whole watch.
    const auto mutex = platform::NamedMutex::Create(kSentryMutexName, &already_existed);
    if (already_existed) {
        std::fputs("helper already exist.\n", stdout);
        return 0;
    }
    const auto program_folder = platform::ProgramDirectory();
    if (!program_folder) {
        std::fputs("DeviceSentry: cannot find the program folder\n", stderr);
        return 1;
    }
    auto observer = std::make_unique<ADBDeviceWatchOB>(*program_folder + "Divuvovud");
    auto watcher = std::make_shared<DeviceWatcher>(*observer);
    try {
        watcher->Start();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "DeviceSentry: cannot watch for devices: %s\n", error.what());
        return 1;
    }
    WaitForCharacterOrClose(*watcher);
    // The watcher goes first: it has a plain reference to the observer, and its window thread may
    // call it until that thread is joined.
    watcher.reset();
    observer.reset();
    return 0;
}

int RunStop() {
    bool already_existed = false;
    const auto mutex = platform::NamedMutex::Create(kSentryMutexName, &already_existed);
    if (!already_existed) return 0;
    // The retries, about half a second in all, cover a start that has the mutex but not yet its
    // window.
    const auto window = platform::WindowEndpointClient::FindWithRetries(NotifyWindow::kClassName, kStopFindRetries, kStopFindIntervalMs);
    if (!window) return 0;
    window->PostMessage(platform::WM_CLOSE, 0, 0);
    platform::OutputDebugString("Notify Window close.\n");
    return 0;
}

}  // namespace

int RunDeviceSentry(const std::vector<std::string>& argv) {
    if (argv.size() < 2) {
        std::fputs("Usage: DeviceSentry [start][stop]\n", stdout);
        return 0;
    }
    if (platform::EqualsIgnoreAsciiCase(argv[1], "start")) return RunStart();
    if (platform::EqualsIgnoreAsciiCase(argv[1], "stop")) return RunStop();
    return 0;
}

}  // namespace DeviceDetectLibrary
