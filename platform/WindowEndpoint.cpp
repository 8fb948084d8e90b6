/*
 * Carries requests to another process's window over a Unix stream socket, one short text line each
 * way per connection. The owner binds the socket file and runs Serve on a worker thread, which
 * takes connections in turn, checks the caller's user, parses the line, runs the handler and
 * answers OK or REFUSED. A client holds just the socket path and connects afresh for each request,
 * so one that was found can still fail later if the owner has gone. Both sides get the path from
 * EndpointPath and share one line format.
 */
#include "platform/WindowEndpoint.h"

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/NamedMutex.h"
#include "platform/ProgramPaths.h"

namespace platform {
namespace {

// Serve handles one connection at a time, so this bounds how long a client that sends nothing
// keeps the others waiting.
constexpr int kRequestReadTimeoutMs = 1000;
constexpr int kReplyTimeoutMs = 10000;
// The longest line FormatMessage builds here has 57 characters: 5 for verb and blank, 10, 20 and
// 20 for the numbers, 2 blanks between them.
constexpr std::size_t kMaxRequestLength = 96;

std::optional<std::string> EndpointPath(const std::string& window_class) {
    const auto runtime = UserRuntimeDirectory();
    if (!runtime || !IsPlainName(window_class)) return std::nullopt;
    std::string path = *runtime + "/" + window_class + ".window";
    // sun_path must also hold the terminating zero that AddressOf copies, so a path exactly as
    // long as the array is refused.
    if (path.size() >= sizeof(sockaddr_un::sun_path)) return std::nullopt;
    return path;
}

sockaddr_un AddressOf(const std::string& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    return address;
}

UniqueFd ConnectTo(const std::string& path) {
    UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
    if (!fd.Valid()) return fd;
    const sockaddr_un address = AddressOf(path);
    if (::connect(fd.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) fd.Reset();
    return fd;
}

bool PeerIsThisUser(int connection) {
    ucred peer{};
    socklen_t length = sizeof peer;
    return ::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && peer.uid == ::geteuid();
}

// Reads one line ending in '\n' within the time limit; nothing on time-out, error or overflow.
std::optional<std::string> ReadLine(int fd, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string line;
    while (line.size() < kMaxRequestLength) {
        // The deadline covers the whole line, so a sender that trickles single bytes gains no
        // extra time.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        pollfd entry{fd, POLLIN, 0};
        if (left <= 0 || ::poll(&entry, 1, static_cast<int>(left)) != 1) return std::nullopt;
        char c = 0;
        const ssize_t got = ::read(fd, &c, 1);
        if (got < 0 && errno == EINTR) continue;
        if (got != 1) return std::nullopt;
        if (c == '\n') return line;
        line += c;
    }
    return std::nullopt;
}

// Find and Open connect and hang up without sending a line, so the answer may meet a closed
// socket; MSG_NOSIGNAL makes that an error return instead of a SIGPIPE.
bool WriteText(int fd, const std::string& text) {
    return ::send(fd, text.data(), text.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(text.size());
}

// Takes the number before the next blank off the front of text: "273 1 0" yields 273 and leaves "1
// 0". An empty field, trailing letters, a value too large for T or a minus sign for an unsigned T
// fails and leaves text as it was.
template <typename T>
bool ParseNumber(std::string_view& text, T& value) {
    const auto blank = text.find(' ');
    const std::string_view field = text.substr(0, blank);
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    if (error != std::errc() || end != field.data() + field.size() || field.empty()) return false;
    text.remove_prefix(blank == std::string_view::npos ? text.size() : blank + 1);
    return true;
}

std::optional<EndpointRequest> ParseRequest(std::string_view line) {
    EndpointRequest request;
    if (line == "FORWARD") return request;
    if (line.starts_with("SEND "))
        request.kind = EndpointRequestKind::Send;
    else if (line.starts_with("POST "))
        request.kind = EndpointRequestKind::Post;
    else
        return std::nullopt;
    line.remove_prefix(5);
    if (!ParseNumber(line, request.message) || !ParseNumber(line, request.wparam) || !ParseNumber(line, request.lparam) ||
        !line.empty())
        return std::nullopt;
    return request;
}

std::string FormatMessage(const char* verb, std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) {
    return std::string(verb) + " " + std::to_string(message) + " " + std::to_string(wparam) + " " + std::to_string(lparam);
}

}  // namespace

std::unique_ptr<WindowEndpoint> WindowEndpoint::Open(const std::string& window_class, Handler handler) {
    const auto path = EndpointPath(window_class);
    if (!path) return nullptr;
    if (ConnectTo(*path).Valid()) return nullptr;  // a live owner has it
    ::unlink(path->c_str());                       // left behind by an owner that died
    UniqueFd listener(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    const sockaddr_un address = AddressOf(*path);
    if (!listener.Valid() || ::bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener.Get(), 8) != 0)
        return nullptr;
    std::unique_ptr<WindowEndpoint> endpoint(new WindowEndpoint(*path, std::move(listener), std::move(handler)));
    // Serve reaches the members through a raw pointer, so the thread starts only once the endpoint
    // is fully built.
    endpoint->thread_ = WorkerThread::Start([self = endpoint.get()] { return self->Serve(); });
    if (!endpoint->thread_) return nullptr;
    return endpoint;
}

WindowEndpoint::WindowEndpoint(std::string path, UniqueFd listener, Handler handler)
    : path_(std::move(path)), listener_(std::move(listener)), handler_(std::move(handler)) {}

WindowEndpoint::~WindowEndpoint() {
    // Serve polls without a time limit, so the event must be set before Join or Join would not
    // return.
    stop_.Set();
    if (thread_) thread_->Join();
    ::unlink(path_.c_str());
}

unsigned WindowEndpoint::Serve() {
    for (;;) {
        pollfd entries[2] = {{listener_.Get(), POLLIN, 0}, {stop_.WaitFd(), POLLIN, 0}};
        if (::poll(entries, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return 1;
        }
        // Stop is checked before accepting, so connections still queued at closing get no answer.
        if (entries[1].revents) return 0;
        // The listener is non-blocking: if the client vanished after poll, this fails at once and
        // the loop returns to where it can see stop_.
        UniqueFd connection(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.Valid() && PeerIsThisUser(connection.Get())) Answer(connection.Get());
    }
}

void WindowEndpoint::Answer(int connection) {
    const auto line = ReadLine(connection, kRequestReadTimeoutMs);
    const auto request = line ? ParseRequest(*line) : std::nullopt;
    const bool accepted = request && handler_(*request);
    WriteText(connection, accepted ? "OK\n" : "REFUSED\n");
}

std::optional<WindowEndpointClient> WindowEndpointClient::Find(const std::string& window_class) {
    const auto path = EndpointPath(window_class);
    if (!path || !ConnectTo(*path).Valid()) return std::nullopt;
    return WindowEndpointClient(*path);
}

std::optional<WindowEndpointClient> WindowEndpointClient::FindWithRetries(const std::string& window_class, int retries,
                                                                          int retry_interval_ms) {
    // With retries at 3, Find runs up to four times with three sleeps between; with 0 it runs
    // once.
    for (int attempt = 0;; ++attempt) {
        if (auto found = Find(window_class)) return found;
        if (attempt >= retries) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(retry_interval_ms));
    }
}

bool WindowEndpointClient::BringForward() const { return Request("FORWARD"); }

bool WindowEndpointClient::SendMessage(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) const {
    return Request(FormatMessage("SEND", message, wparam, lparam));
}

bool WindowEndpointClient::PostMessage(std::uint32_t message, std::uint64_t wparam, std::int64_t lparam) const {
    return Request(FormatMessage("POST", message, wparam, lparam));
}

bool WindowEndpointClient::Request(const std::string& line) const {
    const UniqueFd connection = ConnectTo(path_);
    if (!connection.Valid() || !WriteText(connection.Get(), line + "\n")) return false;
    // The reply is sent after the handler returns, so a handler that outlasts this limit gives
    // false here although it may still finish.
    const auto reply = ReadLine(connection.Get(), kReplyTimeoutMs);
    return reply && *reply == "OK";
}

}  // namespace platform
