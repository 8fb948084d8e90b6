#include "notifier/RezoRiveroApp.h"

#include <cerrno>

#include "common/InstanceNames.h"
#include "common/ProcessHelpers.h"
#include "platform/Diagnostics.h"
#include "platform/NamedMutex.h"
#include "platform/ProgramPaths.h"
#include "platform/SingleInstance.h"
#include "uitoolkit/SkinImages.h"

namespace notifier {

void StartRiderIruv(const std::string& dir) {
    if (!common::LaunchDetached(dir + "RiderIruv", dir))
        platform::OutputDebugString("RezoRivero could not start " + dir + "RiderIruv, Error Code = " + std::to_string(errno) + "\n");
}

int RunRezoRivero(int close_after_ms) {
    // Only probed: a RiderIruv starting at this moment must not find its mutex taken.
    if (platform::NamedMutex::IsHeld(common::kAppMutexName)) return 0;
    const auto found = platform::ProgramDirectory();
    if (!found) {
        platform::OutputDebugString("GetModuleFileName Failed, Error Code = " + std::to_string(errno) + "\n");
        return 1;
    }
    const auto instance = platform::ClaimInstance(kNotifierMutexName, kNotifierWindowClass, common::kFindWindowRetries,
                                                  common::kFindWindowIntervalMs);
    if (!instance.first) return 0;
    uitoolkit::OpenSkinLibrary(*found + "Zorizi_Ziv.so");
    CRezoRiveroDlg window(close_after_ms);
    const bool start = window.DoModal() == 1;
    uitoolkit::CloseSkinLibrary();
    if (start) StartRiderIruv(*found);
    return 0;
}

}  // namespace notifier
