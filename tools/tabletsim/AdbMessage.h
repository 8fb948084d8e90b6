#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tabletsim {

// The ADB wire message: six little-endian 32-bit words, then the payload.
enum AdbCommand : std::uint32_t {
    A_SYNC = 0x434e5953,
    A_CNXN = 0x4e584e43,
    A_AUTH = 0x48545541,
    A_OPEN = 0x4e45504f,
    A_OKAY = 0x59414b4f,
    A_CLSE = 0x45534c43,
    A_WRTE = 0x45545257,
};

inline constexpr std::uint32_t kDeviceVersion = 0x01000000;
inline constexpr std::uint32_t kDeviceMaxPayload = 256 * 1024;
inline constexpr std::uint32_t kAuthToken = 1;
inline constexpr std::uint32_t kAuthSignature = 2;
inline constexpr std::uint32_t kAuthPublicKey = 3;

struct AdbMessage {
    std::uint32_t command = 0;
    std::uint32_t arg0 = 0;
    std::uint32_t arg1 = 0;
    std::string payload;
};

std::string EncodeMessage(const AdbMessage& message);

// Reads one whole message from a connected socket; nothing when it closes or sends garbage.
std::optional<AdbMessage> ReadMessage(int socket, std::uint32_t max_payload);

bool SendAll(int socket, const std::string& bytes);

}  // namespace tabletsim
