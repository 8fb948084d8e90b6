/*
 * Finds the user ids that own the TCP listeners a loopback connection to a port could reach, or
 * the owner of the far end of one given connection. LoopbackTcpListenerOwners asks the kernel over
 * netlink first and parses the /proc tables only when that gave no full answer for both address
 * families. Both ways bring addresses into the same 16-byte network-order form and put them
 * through ReachableFromLoopback. LoopbackPeerOwner uses the same netlink exchange, but to look up
 * a single socket.
 */
#include "platform/TcpListeners.h"

#include <arpa/inet.h>
#include <linux/inet_diag.h>
#include <linux/netlink.h>
#include <linux/sock_diag.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>

#include "platform/FileIo.h"
#include "platform/TextCodec.h"
#include "platform/UniqueFd.h"

namespace platform {
namespace {
// The table prints the state in hex: 0A is 10, TCP_LISTEN.
constexpr std::string_view kListenState = "0A";

// A run of blanks counts as one separator, so padded columns give no empty fields. The views point
// into the line's own text and are valid only as long as it is.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    while (!line.empty()) {
        const auto start = line.find_first_not_of(' ');
        if (start == std::string_view::npos) break;
        line.remove_prefix(start);
        // The last field has no blank after it: find then gives npos, which min turns into the end
        // of the line.
        const auto end = std::min(line.find(' '), line.size());
        fields.push_back(line.substr(0, end));
        line.remove_prefix(end);
    }
    return fields;
}

// Whether a connection to the loopback (127.x.y.z, ::1) can reach a socket bound to this
// address, in network order (an IPv4 one in the first four bytes): the loopback itself, the
// any-address, and their IPv4-mapped IPv6 forms (::ffff:127.x.y.z, ::ffff:0.0.0.0).
bool ReachableFromLoopback(bool ipv4, const std::array<std::uint8_t, 16>& address) {
    const auto zero = [&](std::size_t from, std::size_t to) {
        return std::all_of(address.begin() + static_cast<std::ptrdiff_t>(from), address.begin() + static_cast<std::ptrdiff_t>(to),
                           [](std::uint8_t byte) { return byte == 0; });
    };
    // The first byte alone decides for 127.x.y.z, while the any-address needs all four bytes zero.
    const auto ipv4_reachable = [&](std::size_t at) { return address[at] == 127 || zero(at, at + 4); };
    if (ipv4) return ipv4_reachable(0);
    if (zero(0, 15)) return address[15] == 0 || address[15] == 1;  // :: or ::1
    return zero(0, 10) && address[10] == 0xFF && address[11] == 0xFF && ipv4_reachable(12);
}

// The address part of "0100007F:13AD" (IPv4) or its 32-digit IPv6 form: each group of eight
// digits is a 32-bit word as the host stores it.
std::optional<std::array<std::uint8_t, 16>> TableAddress(std::string_view digits) {
    if (digits.size() != 8 && digits.size() != 32) return std::nullopt;
    std::array<std::uint8_t, 16> address{};
    for (std::size_t word = 0; word * 8 < digits.size(); ++word) {
        std::uint32_t value = 0;
        const std::string_view group = digits.substr(word * 8, 8);
        if (std::from_chars(group.data(), group.data() + group.size(), value, 16).ec != std::errc()) return std::nullopt;
        // Storing the word in host order brings back the network order of the bytes: on a
        // little-endian machine "0100007F" is read as 0x0100007F and stored as 7F 00 00 01, which
        // is 127.0.0.1.
        std::memcpy(address.data() + word * 4, &value, 4);
    }
    return address;
}

// Asks the kernel's socket diagnostics and hands each socket it reports to `each`; false when
// the kernel did not answer to the end.
template <typename Each>
bool AskSocketDiagnostics(const inet_diag_req_v2& request, bool dump, Each each) {
    const UniqueFd socket(::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_SOCK_DIAG));
    if (!socket.Valid()) return false;
    struct {
        nlmsghdr header;
        inet_diag_req_v2 request;
    } message{};
    message.header.nlmsg_len = sizeof message;
    message.header.nlmsg_type = SOCK_DIAG_BY_FAMILY;
    // With NLM_F_DUMP the kernel reports every socket that matches and closes with NLMSG_DONE;
    // without it the request names one socket and gets one reply.
    message.header.nlmsg_flags = static_cast<__u16>(NLM_F_REQUEST | (dump ? NLM_F_DUMP : 0));
    message.request = request;
    sockaddr_nl kernel{};
    kernel.nl_family = AF_NETLINK;
    if (::sendto(socket.Get(), &message, sizeof message, 0, reinterpret_cast<const sockaddr*>(&kernel), sizeof kernel) < 0) return false;

    // Aligned because message headers are read in place from it.
    alignas(nlmsghdr) char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(socket.Get(), buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        const auto size = static_cast<std::size_t>(got);
        // One datagram may carry several messages, each starting at an aligned offset. A dump may
        // also span several datagrams, which is why the outer loop receives again.
        for (std::size_t at = 0, length = 0; at + sizeof(nlmsghdr) <= size; at += NLMSG_ALIGN(length)) {
            auto* header = reinterpret_cast<nlmsghdr*>(buffer + at);
            length = header->nlmsg_len;
            // A length below the header's size could keep the loop from moving on, and one beyond
            // the received bytes would lead past the data.
            if (length < sizeof(nlmsghdr) || length > size - at) return false;
            if (header->nlmsg_type == NLMSG_DONE) return true;
            // An error message is also what a single lookup gets when no socket matches, so that
            // case counts as not answered.
            if (header->nlmsg_type == NLMSG_ERROR || header->nlmsg_len < NLMSG_LENGTH(sizeof(inet_diag_msg))) return false;
            each(*static_cast<const inet_diag_msg*>(NLMSG_DATA(header)));
            // A single lookup has no NLMSG_DONE after its reply; waiting for more would block in
            // recv.
            if (!dump) return true;
        }
    }
}

// Adds the owners of one address family's listeners on the port; false when not answered.
bool AddOwners(int family, int port, std::vector<uid_t>& owners) {
    inet_diag_req_v2 request{};
    request.sdiag_family = static_cast<__u8>(family);
    request.sdiag_protocol = IPPROTO_TCP;
    // The mask has one bit per state, so the kernel itself leaves out connections: TCP_LISTEN is
    // 10, bit 0x400.
    request.idiag_states = 1u << TCP_LISTEN;
    return AskSocketDiagnostics(request, true, [&](const inet_diag_msg& listener) {
        std::array<std::uint8_t, 16> address{};
        std::memcpy(address.data(), listener.id.idiag_src, address.size());
        // The request does not name a port, so listeners on every port arrive here and are sifted;
        // the kernel gives the port in network order.
        if (ntohs(listener.id.idiag_sport) == port && ReachableFromLoopback(listener.idiag_family == AF_INET, address))
            owners.push_back(static_cast<uid_t>(listener.idiag_uid));
    });
}

}  // namespace

std::optional<uid_t> LoopbackPeerOwner(int fd) {
    sockaddr_storage local{}, peer{};
    socklen_t local_size = sizeof local, peer_size = sizeof peer;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &local_size) != 0 ||
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peer_size) != 0 || local.ss_family != peer.ss_family)
        return std::nullopt;
    inet_diag_req_v2 request{};
    request.sdiag_family = static_cast<__u8>(local.ss_family);
    request.sdiag_protocol = IPPROTO_TCP;
    request.idiag_states = ~0u;
    // Tells the kernel not to compare cookies; zeros would be matched against the socket's real
    // cookie and the lookup refused.
    request.id.idiag_cookie[0] = request.id.idiag_cookie[1] = INET_DIAG_NOCOOKIE;
    // Seen from the server's end: its source is our peer, its destination is us.
    const auto set_ends = [&request](std::uint16_t my_port, std::uint16_t their_port, const void* mine, const void* theirs, std::size_t size) {
        request.id.idiag_sport = their_port;
        request.id.idiag_dport = my_port;
        std::memcpy(request.id.idiag_src, theirs, size);
        std::memcpy(request.id.idiag_dst, mine, size);
    };
    if (local.ss_family == AF_INET) {
        const auto& mine = reinterpret_cast<const sockaddr_in&>(local);
        const auto& theirs = reinterpret_cast<const sockaddr_in&>(peer);
        set_ends(mine.sin_port, theirs.sin_port, &mine.sin_addr, &theirs.sin_addr, sizeof mine.sin_addr);
    } else if (local.ss_family == AF_INET6) {
        const auto& mine = reinterpret_cast<const sockaddr_in6&>(local);
        const auto& theirs = reinterpret_cast<const sockaddr_in6&>(peer);
        set_ends(mine.sin6_port, theirs.sin6_port, &mine.sin6_addr, &theirs.sin6_addr, sizeof mine.sin6_addr);
    } else {
        return std::nullopt;
    }
    std::optional<uid_t> owner;
    if (!AskSocketDiagnostics(request, false, [&](const inet_diag_msg& server_end) { owner = static_cast<uid_t>(server_end.idiag_uid); }))
        return std::nullopt;
    return owner;
}

std::optional<std::vector<uid_t>> KernelTcpListenerOwners(int port) {
    std::vector<uid_t> owners;
    // A dump that breaks off may already have added some owners. They are dropped with the vector,
    // so a partial list is never returned.
    if (!AddOwners(AF_INET, port, owners) || !AddOwners(AF_INET6, port, owners)) return std::nullopt;
    return owners;
}

std::vector<uid_t> LoopbackListenerOwnersInTable(std::string_view table, int port) {
    std::vector<uid_t> owners;
    while (!table.empty()) {
        // The table's heading line needs no special case: its fourth field is not the listen
        // state, so the check below passes over it.
        const auto fields = Fields(platform::TakeLine(table));
        // sl local rem st tx:rx tr:when retrnsmt uid …
        if (fields.size() < 8 || fields[3] != kListenState) continue;
        const std::string_view local = fields[1];
        const auto colon = local.find(':');
        if (colon == std::string_view::npos) continue;
        // The port is hex in its usual reading order, unlike the address: "13AD" is 5037.
        unsigned local_port = 0;
        const std::string_view port_text = local.substr(colon + 1);
        if (std::from_chars(port_text.data(), port_text.data() + port_text.size(), local_port, 16).ec != std::errc() ||
            static_cast<int>(local_port) != port)
            continue;
        const auto address = TableAddress(local.substr(0, colon));
        // A colon at position 8 means eight address digits, hence IPv4; the IPv6 form has 32.
        if (!address || !ReachableFromLoopback(colon == 8, *address)) continue;
        unsigned long uid = 0;
        // The uid column is decimal, unlike the address and port.
        if (std::from_chars(fields[7].data(), fields[7].data() + fields[7].size(), uid).ec == std::errc())
            owners.push_back(static_cast<uid_t>(uid));
    }
    return owners;
}

std::vector<uid_t> SocketTableListenerOwners(int port) {
    std::vector<uid_t> owners;
    // A table that cannot be read adds nothing, and the other one still counts.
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
    // An empty list from the kernel is an answer too, and does not lead to the tables.
    return listeners ? *listeners : SocketTableListenerOwners(port);
}

}  // namespace platform
