#pragma once

#include <atomic>
#include <cstddef>
#include <string>
#include <string_view>

namespace platform {

struct HttpOptions {
    std::string user_agent;
    std::size_t max_bytes = 0;        // the body is cut here; 0: no limit
    long connect_timeout_ms = 30000;
    long total_timeout_ms = 60000;
    bool bypass_caches = false;       // ask proxies and servers for a fresh copy
    std::atomic<bool>* abort = nullptr;  // once set, the transfer ends within about a second
};

enum class HttpStatus {
    Ok,             // the server answered; body holds what was read (any HTTP status)
    SessionFailed,  // no transfer could be set up at all
    OpenFailed,     // no answer: bad address, no connection, time-out before the headers
};

struct HttpResult {
    HttpStatus status = HttpStatus::OpenFailed;
    long http_code = 0;
    std::string body;
};

// Whether `url` begins with this scheme and a colon ("http", "https"), in any case.
bool HasScheme(std::string_view url, std::string_view scheme);

// The schemes a redirect of a request for `url` may lead to: from https only https.
const char* RedirectProtocols(const std::string& url);

// One GET over http or https (no other schemes); the proxy comes from the environment. A
// redirect may go from http to https, never from https back to http.
HttpResult HttpGet(const std::string& url, const HttpOptions& options);

// One POST of `body` with the given Content-Type, as HTTP/1.0; the reply as for HttpGet.
HttpResult HttpPost(const std::string& url, const std::string& content_type, const std::string& body,
                       const HttpOptions& options);

}  // namespace platform
