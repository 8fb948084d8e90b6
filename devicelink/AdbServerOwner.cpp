#include "devicelink/AdbServerOwner.h"

#include <atomic>
#include <string>

#include "platform/Diagnostics.h"
#include "platform/ProcessList.h"
#include "platform/TcpListeners.h"

namespace devicelink {
namespace {

bool IsForeign(uid_t owner, int port) {
    if (owner == platform::CurrentUserId() || owner == 0) return false;
    static std::atomic<bool> told{false};
    if (!told.exchange(true))
        platform::OutputDebugString("adb server port " + std::to_string(port) + " is held by user " + std::to_string(owner) + ": not used\n");
    return true;
}

}  // namespace

bool AdbServerIsForeign(int port) {
    for (const uid_t owner : platform::LoopbackTcpListenerOwners(port))
        if (IsForeign(owner, port)) return true;
    return false;
}

bool AdbConnectionIsForeign(int fd, int port) {
    const auto owner = platform::LoopbackPeerOwner(fd);
    return owner ? IsForeign(*owner, port) : AdbServerIsForeign(port);
}

}  // namespace devicelink
