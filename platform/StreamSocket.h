#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/UniqueFd.h"

namespace platform {

// Sends every byte to a connected stream socket (never raising SIGPIPE); false when the peer
// is gone.
bool SendAll(int socket, std::string_view bytes);

// Bounds every receive of one exchange on a socket: by the silence allowed between two pieces
// and by the deadline of the whole exchange.
class ReceiveDeadline {
public:
    // kInfinite as `silence_ms`: only the deadline counts.
    explicit ReceiveDeadline(int total_ms, int silence_ms = -1);

    // What has come, at most `size` bytes; 0 at the end of the stream, the silence or the deadline.
    std::size_t Receive(int socket, char* data, std::size_t size) const;
    // Exactly `size` bytes (they may arrive in pieces); false otherwise.
    bool ReceiveExactly(int socket, char* data, std::size_t size) const;

private:
    int silence_ms_;
    std::chrono::steady_clock::time_point deadline_;
};

// A Unix stream socket, closed on exec; invalid on failure (errno says why).
UniqueFd CreateUnixStreamSocket();
// Connects the socket to the one at `path`: 0, or the errno value (ENAMETOOLONG for a path
// that does not fit).
int ConnectUnixSocket(int socket, const std::string& path);
// Whether something (bytes, or the peer's end) waits to be read on the socket now.
bool HasInput(int socket);
// Ends both directions: whoever waits on the socket wakes at once.
void ShutdownSocket(int socket);

}  // namespace platform
