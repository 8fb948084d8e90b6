#include "platform/TcpListeners.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstddef>

#include "platform/UniqueFd.h"

namespace platform {
namespace {

// A connection to 127.0.0.1 or ::1 can reach a socket bound to this address.
bool ReachableFromLoopback(int family, const __be32 (&address)[4]) {
    if (family == AF_INET) return address[0] == 0 || (ntohl(address[0]) >> 24) == 127;
    if (address[0] != 0 || address[1] != 0) return false;
    if (address[2] == 0) return address[3] == 0 || address[3] == htonl(1);  // :: or ::1
    return address[2] == htonl(0xFFFF) && (ntohl(address[3]) >> 24) == 127;  // ::ffff:127.x.y.z
}

// Adds the owners of one address family's listeners on the port; false when not answered.
bool AddOwners(int family, int port, std::vector<uid_t>& owners) {
    const UniqueFd socket(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!socket.Valid()) return false;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    message.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    message.request.sdiag_family = static_cast<__u8>(family);
    message.request.sdiag_protocol = IPPROTO_TCP;
    message.request.idiag_states = 1u << TCP_LISTEN;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.Get(), &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) return false;

    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(socket.Get(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        const auto size = static_cast<std::size_t>(got);
        for (std::size_t at = 0, length = 0; at + sizeof(nlmsghdr) <= size; at += NLMSG_ALIGN(length)) {
            auto* header = reinterpret_cast<nlmsghdr*>(buffer + at);
            length = header->nlmsg_len;
            if (length < sizeof(nlmsghdr) || length > size - at) return false;
            if (header->nlmsg_type == NLMSG_DONE) return true;
            if (header->nlmsg_type == NLMSG_ERROR || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return false;
            const auto* listener = static_cast<const inet_diag_msg*>(NLMSG_DATA(header));
            if (ntohs(listener->id.idiag_sport) == port && ReachableFromLoopback(listener->idiag_family, listener->id.idiag_src))
                owners.push_back(static_cast<uid_t>(listener->idiag_uid));
        }
    }
}

}  // namespace

std::optional<std::vector<uid_t>> LoopbackTcpListenerOwners(int port) {
    std::vector<uid_t> owners;
    if (!AddOwners(AF_INET, port, owners) || !AddOwners(AF_INET6, port, owners)) return std::nullopt;
    return owners;
}

}  // namespace platform
