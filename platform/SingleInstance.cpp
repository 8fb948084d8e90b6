/*
 * Lets a named mutex decide whether this process goes on, and gives the caller either that mutex
 * to hold or a result that tells it to end.
 */
#include "platform/SingleInstance.h"

#include "platform/Diagnostics.h"
#include "platform/WindowEndpoint.h"

namespace platform {

InstanceLock ClaimInstance(const std::string& mutex_name, const std::string& window_class, int retries, int interval_ms) {
    bool existed = false;
    auto mutex = NamedMutex::Create(mutex_name, &existed);
    if (!mutex) {
        OutputDebugString("The single-instance lock " + mutex_name + " cannot be made; going on without it.\n");
        return {true, nullptr};
    }
    if (!existed) return {true, std::move(mutex)};
    if (const auto window = WindowEndpointClient::FindWithRetries(window_class, retries, interval_ms)) window->BringForward();
    // Both members keep their defaults, so first is false.
    return {};
}

}  // namespace platform
