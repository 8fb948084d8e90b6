#pragma once

#include "platform/UniqueFd.h"

namespace platform {

// A TCP socket listening on a free port of 127.0.0.1; the port through *port. Invalid on failure.
UniqueFd ListenOnLoopback(int* port, int backlog = 16);
// The same on a chosen port (taken again at once after an earlier listener ended).
UniqueFd ListenOnLoopbackPort(int wanted, int* port, int backlog = 16);
// How long a connection may take to be accepted: on loopback it is at once, unless the
// listener's queue is full (a server that never accepts), when the kernel would retry for
// minutes.
inline constexpr int kConnectTimeoutMs = 2000;
// A TCP connection to a port of 127.0.0.1 (a blocking socket); invalid when it was refused or
// not accepted within `timeout_ms`.
UniqueFd ConnectToLoopback(int port, int timeout_ms = kConnectTimeoutMs);

}  // namespace platform
