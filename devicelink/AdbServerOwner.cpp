#include "devicelink/AdbServerOwner.h"

#include <atomic>
#include <string>

#include "platform/Diagnostics.h"
#include "platform/ProcessList.h"
#include "platform/TcpListeners.h"

namespace devicelink {

bool AdbServerIsForeign(int port) {
    const uid_t self = platform::CurrentUserId();
    for (const uid_t owner : platform::LoopbackTcpListenerOwners(port)) {
        if (owner == self || owner == 0) continue;
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            platform::OutputDebugString("adb server port " + std::to_string(port) + " is held by user " + std::to_string(owner) +
                                        ": not used\n");
        return true;
    }
    return false;
}

}  // namespace devicelink
