#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/NamedMutex.h"
#include "platform/WindowEndpoint.h"
#include "platform/WindowMessages.h"

namespace shell {

inline constexpr const char* kAppMutexName = "E1513390-B092-448d-949E-9ACEC74F33CE";
inline constexpr const char* kMainWindowClass = "BDE6E8DC-2A51-4559-BDC1-047480CF4D6E";
// A second instance hands a firmware path over to the first one's main window.
inline constexpr std::uint32_t kMsgFirmwarePath = platform::WM_USER + 103;

inline constexpr int kFindWindowRetries = 5;
inline constexpr int kFindWindowIntervalMs = 100;

// The image path after the first "-path" (any case) that has an argument after it; empty
// when there is none. args[0] is the program itself.
std::string FindPathArgument(const std::vector<std::string>& args);

// Takes the "-path" value: with another instance's window it goes to the settings file and
// that window is told (message 1127); without one it becomes FirmwarePathArg.
void ParseCommandLine(const std::vector<std::string>& args, const platform::WindowEndpointClient* other_instance);

struct InstanceClaim {
    bool first = false;                           // start-up goes on
    std::unique_ptr<platform::NamedMutex> mutex;  // held while this instance runs
    explicit operator bool() const { return first; }
};

// The single-instance step of start-up. When this is the first instance, start-up goes on
// with the mutex held. When the mutex cannot be made at all (no usable runtime folder), that
// is no sign of another instance: start-up goes on without it, with a diagnostic saying why.
// Otherwise brings the first instance's window forward, hands the command line over and
// this instance ends.
InstanceClaim ClaimSingleInstance(const std::vector<std::string>& args, int find_retry_interval_ms = kFindWindowIntervalMs);

}  // namespace shell
