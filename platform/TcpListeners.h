#pragma once

#include <sys/types.h>

#include <optional>
#include <vector>

namespace platform {

// The accounts owning TCP sockets that listen on this port of the loopback or of every
// address, asked of the kernel's socket diagnostics (only listening sockets are looked at, so
// the cost does not grow with the machine's connections). Nothing when the kernel cannot be
// asked that way.
std::optional<std::vector<uid_t>> LoopbackTcpListenerOwners(int port);

}  // namespace platform
