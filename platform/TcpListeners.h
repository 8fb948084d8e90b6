#pragma once

#include <sys/types.h>

#include <optional>
#include <string_view>
#include <vector>

namespace platform {

// The accounts owning TCP sockets that listen on this port of the loopback or of every
// address: from the kernel's socket diagnostics where it answers, else from its socket tables.
std::vector<uid_t> LoopbackTcpListenerOwners(int port);

// The same asked of the kernel's socket diagnostics (only listening sockets are looked at, so
// the cost does not grow with the machine's connections). Nothing when the kernel cannot be
// asked that way.
std::optional<std::vector<uid_t>> KernelTcpListenerOwners(int port);
// The same from this machine's /proc/net/tcp and /proc/net/tcp6 together.
std::vector<uid_t> SocketTableListenerOwners(int port);
// The same in one socket table as /proc/net/tcp or /proc/net/tcp6 gives it.
std::vector<uid_t> LoopbackListenerOwnersInTable(std::string_view table, int port);

// The account owning the server's end of this process's loopback TCP connection `fd` (the
// socket its listener accepted, which keeps the listener's owner): asked of the kernel's socket
// diagnostics for that one connection, so it costs a lookup rather than a walk over every
// listener. Nothing when the kernel cannot say.
std::optional<uid_t> LoopbackPeerOwner(int fd);

}  // namespace platform
