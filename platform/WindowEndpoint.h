#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/Waitable.h"
#include "platform/WorkerThread.h"

namespace platform {

// How one program finds another's window and reaches it: the window's owner opens an
// endpoint named after the window class (a Unix socket in the user's runtime folder that
// only this user's processes may use), and another process may ask it to come forward or
// send or post it a message. The owner's handler decides which messages it accepts.

enum class EndpointRequestKind { BringForward, Send, Post };

struct EndpointRequest {
    EndpointRequestKind kind = EndpointRequestKind::BringForward;
    std::uint32_t message = 0;
    std::uint64_t wparam = 0;
    std::int64_t lparam = 0;
};

class WindowEndpoint {
public:
    // Returns true when the request was accepted (and, for Send, handled). Runs on the
    // endpoint's own thread, one request at a time.
    using Handler = std::function<bool(const EndpointRequest&)>;

    // Nothing when the class name is not a plain name, the runtime folder is unusable, or
    // another live endpoint of that class exists.
    static std::unique_ptr<WindowEndpoint> Open(const std::string& window_class, Handler handler);
    // Closes the endpoint; waits for a request being handled to finish.
    ~WindowEndpoint();

private:
    WindowEndpoint(std::string path, UniqueFd listener, Handler handler);
    unsigned Serve();
    void Answer(int connection);

    std::string path_;
    UniqueFd listener_;
    Handler handler_;
    Event stop_{true};
    std::unique_ptr<WorkerThread> thread_;
};

// The other side: a found window of another process.
class WindowEndpointClient {
public:
    // The window of that class when one is open now.
    static std::optional<WindowEndpointClient> Find(const std::string& window_class);
    // Like Find, trying again up to `retries` more times, retry_interval_ms apart.
    static std::optional<WindowEndpointClient> FindWithRetries(const std::string& window_class, int retries,
                                                               int retry_interval_ms);

    bool BringForward() const;
    // Waits until the owner has handled the message; false when refused or unreachable.
    bool SendMessage(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) const;
    // Returns once the owner has accepted the message for later handling.
    bool PostMessage(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) const;

private:
    explicit WindowEndpointClient(std::string path) : path_(std::move(path)) {}
    bool Request(const std::string& line) const;

    std::string path_;
};

}  // namespace platform
