#pragma once

#include "platform/UniqueFd.h"

namespace platform {

// A TCP socket listening on a free port of 127.0.0.1; the port through *port. Invalid on failure.
UniqueFd ListenOnLoopback(int* port, int backlog = 16);
// The same on a chosen port (taken again at once after an earlier listener ended).
UniqueFd ListenOnLoopbackPort(int wanted, int* port, int backlog = 16);
// A TCP connection to a port of 127.0.0.1; invalid when it was refused.
UniqueFd ConnectToLoopback(int port);

}  // namespace platform
