#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/HttpReplyHead.h"

namespace platform {

struct HttpStreamRequest {
    std::string url;
    std::string headers;  // "Name: value\r\n" lines, sent as given
    long connect_timeout_ms = 30000;
    long stall_timeout_ms = 0;  // no data for this long ends the transfer as failed (0: none)
    bool no_cache = false;     // asks proxies and servers for a fresh copy
    // Called once the head has come, before any body byte: false ends the transfer.
    std::function<bool(const HttpReplyHead&)> on_head;
    // Each piece of the body in order: false ends the transfer.
    std::function<bool(const char* data, std::size_t size)> on_data;
    // Asked often while the transfer waits or runs (at least once a second): true ends it.
    std::function<bool()> should_abort;
};

enum class HttpStreamEnd {
    Complete,  // the body ended as the reply framed it (length, chunks or a clean close)
    Stopped,   // on_head, on_data or should_abort ended it
    Failed,    // no connection, time-out, a reset, a body shorter than announced
};

struct HttpStreamResult {
    HttpStreamEnd end = HttpStreamEnd::Failed;
    std::string error;  // the network library's text for Failed
    bool connected = false;  // the connection came up (whatever happened after)
};

// One streaming GET over http or https (redirects only to http or https, and from https only
// to https; certificates are checked); the proxy comes from the environment.
HttpStreamResult HttpStreamGet(const HttpStreamRequest& request);

// What carries a streaming GET: HttpStreamGet, or a stand-in that plays a server's replies.
using HttpStreamTransport = std::function<HttpStreamResult(const HttpStreamRequest&)>;

}  // namespace platform
