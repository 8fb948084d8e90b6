#pragma once

#include <sys/types.h>

#include <string_view>
#include <vector>

namespace devicelink {

// The accounts owning TCP sockets that listen on this port of the loopback or of every
// address, in one socket table as /proc/net/tcp or /proc/net/tcp6 gives it.
std::vector<uid_t> LoopbackListenerOwners(std::string_view table, int port);
// The same from this machine's /proc/net/tcp and /proc/net/tcp6 together.
std::vector<uid_t> SocketTableListenerOwners(int port);

// True when something of another account listens on the adb server's port: such a server
// could pose as every tablet and receive every pushed package, so it is never talked to.
// Root's server (a "sudo adb start-server") is accepted, as root could read our files anyway.
// The first refusal of a run is written to the diagnostics.
bool AdbServerIsForeign(int port);

}  // namespace devicelink
