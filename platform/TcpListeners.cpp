#include "platform/TcpListeners.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <string>

#include "platform/FileIo.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"

namespace platform {
namespace {
constexpr std::string_view kListenState = "0A";

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const auto start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        const auto end = std::min(line.find(' '), line.size());
        fields.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return fields;
}

// The address part of "0100007F:13AD" (IPv4, host order words) or its 32-digit IPv6 form:
// whether a connection to 127.0.0.1 or ::1 can reach it.
bool TableAddressReachableFromLoopback(std::string_view address) {
    if (address.size() == 8) return address == "00000000" || address.substr(6, 2) == "7F";
    if (address.size() != 32) return false;
    if (address == std::string(32, '0')) return true;
    if (address == "00000000000000000000000001000000") return true;  // ::1
    // ::ffff:127.x.y.z
    return address.substr(0, 16) == "0000000000000000" && address.substr(16, 8) == "FFFF0000" && address.substr(30, 2) == "7F";
}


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

std::optional<std::vector<uid_t>> KernelTcpListenerOwners(int port) {
    std::vector<uid_t> owners;
    if (!AddOwners(AF_INET, port, owners) || !AddOwners(AF_INET6, port, owners)) return std::nullopt;
    return owners;
}

std::vector<uid_t> LoopbackListenerOwnersInTable(std::string_view table, int port) {
    std::vector<uid_t> owners;
    while (!table.empty()) {
        const auto fields = Fields(platform::TakeLine(table));
        // sl local rem st tx:rx tr:when retrnsmt uid …
        if (fields.size() < 8 || fields[3] != kListenState) continue;
        const std::string_view local = fields[1];
        const auto colon = local.find(':');
        if (colon == std::string_view::npos) continue;
        unsigned local_port = 0;
        const std::string_view port_text = local.substr(colon + 1);
        if (std::from_chars(port_text.data(), port_text.data() + port_text.size(), local_port, 16).ec != std::errc() ||
            static_cast<int>(local_port) != port || !TableAddressReachableFromLoopback(local.substr(0, colon)))
            continue;
        unsigned long uid = 0;
        if (std::from_chars(fields[7].data(), fields[7].data() + fields[7].size(), uid).ec == std::errc())
            owners.push_back(static_cast<uid_t>(uid));
    }
    return owners;
}

std::vector<uid_t> SocketTableListenerOwners(int port) {
    std::vector<uid_t> owners;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"})
        if (const auto text = platform::ReadWholeFile(table)) {
            const auto found = LoopbackListenerOwnersInTable(*text, port);
            owners.insert(owners.end(), found.begin(), found.end());
        }
    return owners;
}

std::vector<uid_t> LoopbackTcpListenerOwners(int port) {
    // The socket tables list every connection too: read only where the kernel cannot be asked
    // for the listeners alone.
    const auto listeners = KernelTcpListenerOwners(port);
    return listeners ? *listeners : SocketTableListenerOwners(port);
}

}  // namespace platform
