/*
 * Opens TCP sockets that reach only this machine, for one side to listen and the other to connect.
 * Both sides build their address in one helper, so they agree on 127.0.0.1. A listener writes its
 * real port through *port, and a client must be given that number to find it.
 */
#include "platform/LoopbackSocket.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

namespace platform {
namespace {

sockaddr_in LoopbackAddress(int port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

}  // namespace

UniqueFd ListenOnLoopback(int* port, int backlog) { return ListenOnLoopbackPort(0, port, backlog); }

UniqueFd ListenOnLoopbackPort(int wanted, int* port, int backlog) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    sockaddr_in address = LoopbackAddress(wanted);
    socklen_t length = sizeof address;
    const int reuse = 1;
    if (wanted != 0 && fd.Valid()) ::setsockopt(fd.Get(), SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    // Port 0 lets the kernel pick a free port at bind, so getsockname must run after it to
    // overwrite the address with the number chosen.
    if (!fd.Valid() || ::bind(fd.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(fd.Get(), backlog) != 0 || ::getsockname(fd.Get(), reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return UniqueFd();
    *port = ntohs(address.sin_port);
    return fd;
}

UniqueFd ConnectToLoopback(int port) {
    UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = LoopbackAddress(port);
    if (fd.Valid() && ::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) fd.Reset();
    return fd;
}

}  // namespace platform
