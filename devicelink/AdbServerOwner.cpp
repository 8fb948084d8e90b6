#include "devicelink/AdbServerOwner.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <string>

#include "platform/Diagnostics.h"
#include "platform/FileIo.h"
#include "platform/TcpListeners.h"
#include "platform/TextCodec.h"

namespace devicelink {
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
bool ReachableFromLoopback(std::string_view address) {
    if (address.size() == 8) return address == "00000000" || address.substr(6, 2) == "7F";
    if (address.size() != 32) return false;
    if (address == std::string(32, '0')) return true;
    if (address == "00000000000000000000000001000000") return true;  // ::1
    // ::ffff:127.x.y.z
    return address.substr(0, 16) == "0000000000000000" && address.substr(16, 8) == "FFFF0000" && address.substr(30, 2) == "7F";
}

}  // namespace

std::vector<uid_t> LoopbackListenerOwners(std::string_view table, int port) {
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
            static_cast<int>(local_port) != port || !ReachableFromLoopback(local.substr(0, colon)))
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
            const auto found = LoopbackListenerOwners(*text, port);
            owners.insert(owners.end(), found.begin(), found.end());
        }
    return owners;
}

bool AdbServerIsForeign(int port) {
    // The socket tables list every connection too: read only where the kernel cannot be asked
    // for the listeners alone.
    const auto listeners = platform::LoopbackTcpListenerOwners(port);
    const std::vector<uid_t> owners = listeners ? *listeners : SocketTableListenerOwners(port);
    const uid_t self = ::geteuid();
    for (const uid_t owner : owners) {
        if (owner == self || owner == 0) continue;
        static std::atomic<bool> told{false};
        if (!told.exchange(true))
            platform::OutputDebugString("adb server port " + std::to_string(port) + " is held by user " + std::to_string(owner) +
                                        ": not used\n");
        return true;
    }
    return false;
}

}  // namespace devicelink
