#pragma once

#include <memory>
#include <string>
#include <vector>

#include "common/InstanceNames.h"
#include "platform/NamedMutex.h"
#include "platform/WindowEndpoint.h"

namespace shell {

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
InstanceClaim ClaimSingleInstance(const std::vector<std::string>& args, int find_retry_interval_ms = common::kFindWindowIntervalMs);

}  // namespace shell
