/*
 * Turns adb messages into bytes and back, and moves whole buffers over a blocking socket. Both
 * directions share the 24-byte header of six words, and a failed read or write is reported without
 * a way to resume, so the caller has to give up the connection.
 */
#include "tools/tabletsim/AdbMessage.h"

#include <sys/socket.h>

#include <cerrno>
#include <cstring>

namespace tabletsim {
namespace {

// Lowest byte first: 0x4e584e43 goes out as 43 4e 58 4e, the letters "CNXN".
void PutWord(std::string& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::uint32_t GetWord(const unsigned char* p) {
    // Each byte is widened before its shift, since a top byte of 0x80 or more shifted by 24 would
    // not fit an int.
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 | static_cast<std::uint32_t>(p[2]) << 16 |
           static_cast<std::uint32_t>(p[3]) << 24;
}

// One recv may bring only part of the data, so it loops; a close midway fails the whole read.
bool ReadExactly(int socket, void* data, std::size_t size) {
    auto* bytes = static_cast<char*>(data);
    for (std::size_t got = 0; got < size;) {
        const ssize_t n = ::recv(socket, bytes + got, size - got, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace

std::string EncodeMessage(const AdbMessage& message) {
    std::uint32_t checksum = 0;
    // Read as unsigned, so bytes above 0x7F add 128 to 255: "AB" gives 65 + 66 = 131.
    for (const unsigned char c : message.payload) checksum += c;
    std::string out;
    out.reserve(24 + message.payload.size());
    PutWord(out, message.command);
    PutWord(out, message.arg0);
    PutWord(out, message.arg1);
    PutWord(out, static_cast<std::uint32_t>(message.payload.size()));
    PutWord(out, checksum);
    PutWord(out, message.command ^ 0xFFFFFFFFu);
    return out + message.payload;
}

std::optional<AdbMessage> ReadMessage(int socket, std::uint32_t max_payload) {
    unsigned char header[24];
    if (!ReadExactly(socket, header, sizeof header)) return std::nullopt;
    AdbMessage message;
    message.command = GetWord(header);
    message.arg0 = GetWord(header + 4);
    message.arg1 = GetWord(header + 8);
    const std::uint32_t length = GetWord(header + 12);
    // The last word must be the command inverted. The length is checked before the resize, so a
    // garbage header cannot ask for gigabytes.
    if (GetWord(header + 20) != (message.command ^ 0xFFFFFFFFu) || length > max_payload) return std::nullopt;
    message.payload.resize(length);
    if (length > 0 && !ReadExactly(socket, message.payload.data(), length)) return std::nullopt;
    return message;
}

bool SendAll(int socket, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        // MSG_NOSIGNAL makes a closed peer an error return instead of a SIGPIPE that would end the
        // process.
        const ssize_t n = ::send(socket, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

}  // namespace tabletsim
