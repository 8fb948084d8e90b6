/*
 * Answers HTTP requests on loopback and breaks chosen replies on purpose. An acceptor thread gives
 * each connection its own thread, which runs Serve directly or, with TLS, behind a socket pair.
 * Serve reads one request head, takes resource, handler and fault together under the lock, and
 * answers after releasing it: through Answer for a handler, through SendBody for a resource. A
 * connection carries one request and then closes. To stop, the destructor sets a flag that the
 * waiting and sending loops check, wakes the acceptor through an event descriptor and joins the
 * threads.
 */
#include "tools/storeserver/StoreServer.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string_view>

#include "platform/LoopbackSocket.h"

namespace storeserver {
namespace {

constexpr std::size_t kPiece = 64 * 1024;
constexpr std::int64_t kFirstModified = 1780000000;  // a generated resource's time
constexpr int kStallLimitMs = 30000;
constexpr int kSlowSlicesPerSecond = 20;

// The SplitMix64 step: neighbouring inputs give unrelated words, and nothing is carried from one
// call to the next.
std::uint64_t Mix(std::uint64_t value) {
    value += 0x9e3779b97f4a7c15ull;
    value = (value ^ (value >> 30)) * 0xbf58476d1ce4e5b9ull;
    value = (value ^ (value >> 27)) * 0x94d049bb133111ebull;
    return value ^ (value >> 31);
}

// The length stays the same, so a position found in the lowered text also holds in the original.
// The cast to unsigned char is needed because tolower is undefined for negative values.
std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Pages, scripts and pictures for the store pages; everything else is a package.
std::string ContentTypeOf(const std::string& path) {
    if (path.ends_with(".html") || path.ends_with("/")) return "text/html; charset=utf-8";
    if (path.ends_with(".js")) return "text/javascript; charset=utf-8";
    if (path.ends_with(".css")) return "text/css; charset=utf-8";
    if (path.ends_with(".json")) return "application/json";
    if (path.ends_with(".png")) return "image/png";
    return "application/vnd.android.package-archive";
}

// The N of "Range: bytes=N-", when the head has one.
std::optional<std::int64_t> RangeStart(const std::string& head) {
    const std::string lower = Lower(head);
    // The leading line break ties the match to the start of a header line, so "If-Range:" is not
    // taken for "Range:".
    const auto at = lower.find("\r\nrange: bytes=");
    if (at == std::string::npos) return std::nullopt;
    // The text searched for is 15 characters long, and stoll stops at the dash: "bytes=500-" gives
    // 500. An end after the dash is not looked at.
    return std::stoll(head.substr(at + 15));
}

// The value of a request header (the first of that name), when the head has one.
std::optional<std::string> HeaderValue(const std::string& head, const std::string& lower_name) {
    const std::string lower = Lower(head);
    const auto at = lower.find("\r\n" + lower_name + ":");
    if (at == std::string::npos) return std::nullopt;
    // Skips the line break (2), the name and the colon (1): for "if-range" the value is sought
    // from at + 11. It is cut from `head`, not `lower`, because a date such as "Thu, ..." is later
    // compared with its capitals.
    const std::size_t from = head.find_first_not_of(' ', at + 3 + lower_name.size());
    return head.substr(from, head.find("\r\n", from) - from);
}

std::string StatusLine(int status) {
    switch (status) {
        case 200: return "HTTP/1.1 200 OK\r\n";
        case 206: return "HTTP/1.1 206 Partial Content\r\n";
        case 302: return "HTTP/1.1 302 Found\r\n";
        case 404: return "HTTP/1.1 404 Not Found\r\n";
        case 416: return "HTTP/1.1 416 Range Not Satisfiable\r\n";
        default: return "HTTP/1.1 " + std::to_string(status) + " Failure\r\n";
    }
}

}  // namespace

const char* FaultName(Fault::Kind kind) {
    // Indexed by Fault::Kind, so the names must keep the order of the enumerators: Redirect is 12,
    // counting None as 0, and gives "redirect". A new kind needs its name at the same place.
    static const char* const kNames[] = {"none",     "reset-after",   "close-after", "ignore-range", "other-offset",
                                         "status",   "length-large",  "length-small", "no-length",   "chunked",
                                         "slow",     "stall",         "redirect",    "changed"};
    return kNames[kind];
}

// Each byte depends only on the seed and its absolute position, so any slice can be made without
// the bytes before it. Offset 10 takes word 10 / 8 = 1 and its byte 10 % 8 = 2, a shift by 16
// bits.
void GeneratedBytes(std::uint64_t seed, std::int64_t offset, char* out, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const auto at = static_cast<std::uint64_t>(offset) + i;
        out[i] = static_cast<char>(Mix(seed ^ (at / 8)) >> (8 * (at % 8)));
    }
}

std::string GeneratedResource(std::uint64_t seed, std::int64_t size) {
    std::string bytes(static_cast<std::size_t>(size), '\0');
    GeneratedBytes(seed, 0, bytes.data(), bytes.size());
    return bytes;
}

StoreServer::StoreServer(int port, std::optional<TlsIdentity> tls)
    : tls_(tls ? std::make_unique<TlsFront>(*tls) : nullptr), stop_(::eventfd(0, EFD_CLOEXEC)) {
    listener_ = platform::ListenOnLoopbackPort(port, &port_, 64);
    // Started last, since the thread polls the listener without a lock.
    acceptor_ = std::thread([this] { AcceptLoop(); });
}

StoreServer::~StoreServer() {
    // The flag goes up before the acceptor is woken, and the acceptor is joined before
    // connections_ is walked, because that thread changes the vector without a lock.
    stopping_ = true;
    // An eventfd takes a 64-bit count. Nothing reads it back, so the descriptor stays readable and
    // the acceptor cannot miss it.
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(stop_.Get(), &one, sizeof one);
    acceptor_.join();
    for (auto& connection : connections_) connection.thread.join();
}

// The quotes are part of an ETag's syntax. A file has seed 0, so its tag rests on size and
// modification time alone.
std::string StoreServer::Resource::ETag() const {
    char text[64];
    std::snprintf(text, sizeof text, "\"%llx-%llx-%llx\"", static_cast<unsigned long long>(seed), static_cast<unsigned long long>(size),
                  static_cast<unsigned long long>(modified));
    return text;
}

// Uses gmtime_r with a buffer of its own because several connection threads may format dates at
// once; HTTP dates are in GMT.
std::string StoreServer::Resource::LastModified() const {
    const std::time_t time = static_cast<std::time_t>(modified);
    std::tm parts{};
    ::gmtime_r(&time, &parts);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &parts);
    return text;
}

// The first resource gets the time 1780000001, the next 1780000002, so even the same size and seed
// added again under a path changes both validators.
void StoreServer::AddGenerated(const std::string& path, std::int64_t size, std::uint64_t seed) {
    std::lock_guard guard(lock_);
    // Another resource under a path gets another time, as a replaced file on a server does.
    const std::int64_t modified = kFirstModified + static_cast<std::int64_t>(++generation_);
    resources_[path] = Resource{size, seed, {}, modified};
}

void StoreServer::AddHandler(const std::string& path, Handler handler) {
    std::lock_guard guard(lock_);
    handlers_[path] = std::move(handler);
}

// Size and time are recorded now, but the content is read at each reply, so the file must stay in
// place and keep its length. One that cannot be opened here is entered with size 0. The file is
// looked at before the lock is taken, so requests do not wait for the disk.
void StoreServer::AddFile(const std::string& path, const std::string& file_path) {
    platform::UniqueFd fd(::open(file_path.c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    const bool known = fd.Get() >= 0 && ::fstat(fd.Get(), &info) == 0;
    std::lock_guard guard(lock_);
    resources_[path] = Resource{known ? static_cast<std::int64_t>(info.st_size) : 0, 0, file_path,
                                known ? static_cast<std::int64_t>(info.st_mtime) : kFirstModified};
}

void StoreServer::QueueFault(const Fault& fault) { QueueFaultFor({}, fault); }

void StoreServer::QueueFaultFor(const std::string& path, const Fault& fault) {
    std::lock_guard guard(lock_);
    queued_.emplace_back(path, fault);
}

void StoreServer::UseSchedule(std::uint64_t seed, int percent) {
    std::lock_guard guard(lock_);
    // Replaces a schedule already running, so the same seed starts the same sequence of draws
    // again.
    schedule_.emplace(seed);
    schedulePercent_ = percent;
}

std::vector<std::string> StoreServer::RequestHeads() const {
    std::lock_guard guard(lock_);
    return heads_;
}

// The caller holds lock_. Queued faults go before the schedule, and a request served from the
// queue takes no draw from it. The faults of a schedule thus follow the order in which requests
// reach the lock.
Fault StoreServer::NextFault(const std::string& path, std::int64_t size) {
    // A fault for another path waits for its own.
    const auto queued = std::find_if(queued_.begin(), queued_.end(), [&](const auto& entry) { return entry.first.empty() || entry.first == path; });
    if (queued != queued_.end()) {
        const Fault fault = queued->second;
        queued_.erase(queued);
        return fault;
    }
    // The draw is 0 to 99, so with 30 percent the values 0 to 29 lead to a fault, 0 percent gives
    // none and 100 always one.
    if (!schedule_ || static_cast<int>((*schedule_)() % 100) >= schedulePercent_) return {};
    auto& random = *schedule_;
    // A position from 0 to size - 1, so the fault acts before the last byte is sent; the test for
    // 0 avoids a division by zero.
    const auto somewhere = [&] { return size > 0 ? static_cast<std::int64_t>(random() % static_cast<std::uint64_t>(size)) : 0; };
    constexpr int kStatuses[] = {404, 500, 503};
    // LengthTooSmall and Changed are not drawn here and come only from the queue. Adding or
    // reordering cases changes what an existing seed produces.
    switch (random() % 11) {
        case 0: return {Fault::ResetAfter, somewhere()};
        case 1: return {Fault::CloseAfter, somewhere()};
        case 2: return {Fault::IgnoreRange};
        case 3: return {Fault::OtherOffset, 1 + static_cast<std::int64_t>(random() % 1000)};
        case 4: return {Fault::Status, 0, kStatuses[random() % 3]};
        case 5: return {Fault::LengthTooLarge, 1 + static_cast<std::int64_t>(random() % 1000)};
        case 6: return {Fault::NoLength};
        case 7: return {Fault::Chunked};
        case 8: return {Fault::Redirect};
        case 9: return {Fault::Slow, 512 * 1024};
        default: return {Fault::Stall, somewhere()};
    }
}

void StoreServer::AcceptLoop() {
    for (;;) {
        // No timeout is needed, as the stop event ends the wait. It is tested before the accept,
        // so a waiting client does not delay the end.
        pollfd fds[2] = {{listener_.Get(), POLLIN, 0}, {stop_.Get(), POLLIN, 0}};
        ::poll(fds, 2, -1);
        if (fds[1].revents) return;
        platform::UniqueFd connection(::accept4(listener_.Get(), nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.Get() < 0) continue;
        // Finished connections are joined as new ones come.
        std::erase_if(connections_, [](Connection& old) {
            if (!old.done->load()) return false;
            old.thread.join();
            return true;
        });
        // The flag is on the heap because connections_ moves its entries as it grows and shrinks,
        // while the thread must keep writing to the same flag.
        auto done = std::make_shared<std::atomic<bool>>(false);
        connections_.push_back({std::thread([this, done, fd = std::move(connection)]() mutable {
                                    if (tls_)
                                        ServeTls(std::move(fd));
                                    else
                                        Serve(std::move(fd));
                                    *done = true;
                                }),
                                done});
    }
}

// The plain handling of the connection on one end of a socket pair, TLS on the other.
void StoreServer::ServeTls(platform::UniqueFd tcp) {
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
    platform::UniqueFd plain(pair[0]), front(pair[1]);
    // Serve owns its end of the pair, so when it finishes, Carry reads the end of the stream and
    // closes the TLS side.
    std::thread server([this, fd = std::move(plain)]() mutable { Serve(std::move(fd)); });
    tls_->Carry(tcp.Get(), front.Get(), stopping_);
    front.Reset();  // the handling ends on its next write or read
    server.join();
}

// Sends everything, going on after short writes, and returns false once the client is gone or the
// server stops. MSG_NOSIGNAL turns a broken pipe into an error instead of a signal that would end
// the process.
bool StoreServer::Send(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        if (stopping_) return false;
        const ssize_t sent = ::send(fd, data, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        size -= static_cast<std::size_t>(sent);
    }
    return true;
}

// Sends `count` bytes from position `from` of the resource. True means the body was ended in good
// order; after false the caller just lets the connection close.
bool StoreServer::SendBody(int fd, const Resource& resource, std::int64_t from, std::int64_t count, const Fault& fault,
                           bool chunked) {
    platform::UniqueFd file(resource.file.empty() ? -1 : ::open(resource.file.c_str(), O_RDONLY | O_CLOEXEC));
    std::string piece;
    std::int64_t sent = 0;
    // `bytes` counts from the start of this body, not of the resource: with a count of 1000 and
    // ResetAfter at 300, 300 bytes go out, and a larger value than the count sends all 1000.
    const std::int64_t cut = fault.kind == Fault::ResetAfter || fault.kind == Fault::CloseAfter || fault.kind == Fault::Stall
                                 ? std::min(fault.bytes, count)
                                 : count;
    while (sent < cut) {
        std::size_t size = static_cast<std::size_t>(std::min<std::int64_t>(kPiece, cut - sent));
        // One slice goes out each 50 ms: 524288 bytes per second make slices of 26214. The lower
        // bound of 1 matters for rates under 20, where the division gives 0 and the loop would
        // never advance.
        if (fault.kind == Fault::Slow) size = std::min<std::size_t>(size, std::max<std::int64_t>(1, fault.bytes / kSlowSlicesPerSecond));
        piece.resize(size);
        if (file.Get() >= 0) {
            // A short read means the file shrank after it was added; the head has already gone
            // out, so the body can only break off.
            if (::pread(file.Get(), piece.data(), size, from + sent) != static_cast<ssize_t>(size)) return false;
        } else {
            GeneratedBytes(resource.seed, from + sent, piece.data(), size);
        }
        if (chunked) {
            char length[32];
            // A chunk is its size in hex, a line break, the data and another line break: 65536
            // bytes are announced as "10000".
            std::snprintf(length, sizeof length, "%zx\r\n", size);
            if (!Send(fd, length, std::strlen(length))) return false;
        }
        if (!Send(fd, piece.data(), size) || (chunked && !Send(fd, "\r\n", 2))) return false;
        sent += static_cast<std::int64_t>(size);
        if (fault.kind == Fault::Slow) std::this_thread::sleep_for(std::chrono::milliseconds(1000 / kSlowSlicesPerSecond));
    }
    if (fault.kind == Fault::ResetAfter) {
        // Lingering for zero seconds makes the close of a TCP socket send a reset instead of a
        // normal end. The close itself comes when Serve returns.
        const linger reset{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        return false;
    }
    if (fault.kind == Fault::Stall) {
        // Nothing more until the client gives up (or the server stops).
        for (int waited = 0; waited < kStallLimitMs && !stopping_; waited += 100) {
            // A client that closes makes the socket readable, which ends the wait; otherwise it
            // lasts at most 300 polls of 100 ms.
            pollfd watch{fd, POLLIN, 0};
            if (::poll(&watch, 1, 100) > 0) break;
        }
        return false;
    }
    if (fault.kind == Fault::CloseAfter) return false;
    // The empty chunk marks the end of a chunked body; without it the client takes the body for
    // cut off.
    return !chunked || Send(fd, "0\r\n\r\n", 5);
}

// The body after the head (Content-Length bytes), then the handler's reply; a status fault
// answers instead, a reset or close fault sends nothing.
void StoreServer::Answer(int fd, std::string head, const Handler& handler, const Fault& fault) {
    const auto end = head.find("\r\n\r\n");
    // The read that completed the head may have brought the first body bytes along, so they are
    // kept and only the rest is awaited.
    std::string body = head.substr(end + 4);
    head.resize(end + 4);
    const std::string lower = Lower(head);
    std::size_t length = 0;
    // The header name with its line break and colon is 17 characters; strtoull skips the space
    // after it and stops at the line's end. Without the header the length is 0 and no body is
    // awaited.
    if (const auto at = lower.find("\r\ncontent-length:"); at != std::string::npos) length = std::strtoull(lower.c_str() + at + 17, nullptr, 10);
    char buffer[4096];
    while (body.size() < length && !stopping_) {
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, 200) < 0) return;
        if (!(watch.revents & (POLLIN | POLLHUP))) continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        body.append(buffer, static_cast<std::size_t>(got));
    }
    if (fault.kind == Fault::ResetAfter || fault.kind == Fault::CloseAfter) return;
    const auto first_space = head.find(' ');
    // The handler gets the target with its query, and runs on the connection's thread without
    // lock_. Two requests can be in it at once, so it must guard its own state. Faults other than
    // the three tested here leave its reply as it is.
    Reply reply = fault.kind == Fault::Status ? Reply{fault.status, "text/html", "<html><body>error " + std::to_string(fault.status) + "</body></html>"}
                                              : handler(head.substr(first_space + 1, head.find(' ', first_space + 1) - first_space - 1), body);
    const std::string text = StatusLine(reply.status) + "Content-Type: " + reply.contentType + "\r\nContent-Length: " +
                             std::to_string(reply.body.size()) + "\r\nConnection: close\r\n\r\n" + reply.body;
    Send(fd, text.data(), text.size());
}

void StoreServer::Serve(platform::UniqueFd connection) {
    const int fd = connection.Get();
    std::string head;
    char buffer[4096];
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 65536) {
        // Waits in steps of 200 ms so that a silent client does not keep the thread from seeing
        // stopping_.
        pollfd watch{fd, POLLIN, 0};
        if (stopping_ || ::poll(&watch, 1, 200) < 0) return;
        if (!(watch.revents & (POLLIN | POLLHUP))) continue;
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return;
        head.append(buffer, static_cast<std::size_t>(got));
    }
    ++requests_;
    const auto first_space = head.find(' ');
    // The text between the first two spaces: "GET /a.apk?x=1 HTTP/1.1" gives the target
    // "/a.apk?x=1", and the lookup path "/a.apk" once the query is cut.
    std::string path = head.substr(first_space + 1, head.find(' ', first_space + 1) - first_space - 1);
    const std::string target = path;
    path = path.substr(0, path.find('?'));
    Resource resource;
    Handler handler;
    Fault fault;
    bool found = false;
    {
        // One lock covers all of it, so heads_ has the order in which faults were handed out.
        // Resource and handler are copied, so replacing them does not disturb a reply under way.
        std::lock_guard guard(lock_);
        heads_.push_back(head);
        if (const auto at = resources_.find(path); at != resources_.end()) {
            resource = at->second;
            found = true;
        }
        if (const auto at = handlers_.find(path); at != handlers_.end()) handler = at->second;
        // Comes after the lookup because the fault's position depends on the size. Requests for
        // handlers and unknown paths use up faults too.
        fault = NextFault(path, resource.size);
    }
    if (handler) {
        Answer(fd, std::move(head), handler, fault);
        return;
    }
    // The general rate is itself a Slow fault, so a reply with another fault is not slowed.
    if (fault.kind == Fault::None && rate_ > 0) fault = {Fault::Slow, rate_};
    std::string reply;
    if (!found || fault.kind == Fault::Status) {
        const int status = found ? fault.status : 404;
        const std::string body = "<html><body>error " + std::to_string(status) + "</body></html>";
        reply = StatusLine(status) + "Content-Type: text/html\r\nContent-Length: " + std::to_string(body.size()) +
                "\r\nConnection: close\r\n\r\n" + body;
        Send(fd, reply.data(), reply.size());
        return;
    }
    if (fault.kind == Fault::Redirect) {
        // The target keeps its query. The request that follows draws a fault of its own, so one
        // queued Redirect sends the client round once.
        reply = StatusLine(302) + "Location: " + Url(target) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        Send(fd, reply.data(), reply.size());
        return;
    }
    if (fault.kind == Fault::Changed) {
        // Works on this request's copy: without a file name the body is generated, the size stays,
        // and bytes, ETag and date all differ. The next request sees the old resource again.
        resource.file.clear();
        resource.seed ^= 0x9E3779B97F4A7C15ull;
        resource.modified += 1;
    }
    const std::optional<std::int64_t> asked = RangeStart(head);
    // Without If-Range a range is granted as asked. With it, one of the two validators must match,
    // and when validators are off the whole resource is sent.
    bool range = asked.has_value() && fault.kind != Fault::IgnoreRange;
    // A part only of the resource the client has: If-Range names it by ETag or date.
    if (const auto if_range = HeaderValue(head, "if-range");
        if_range && (!validators_ || (fault.kind != Fault::Changed && *if_range != resource.ETag() && *if_range != resource.LastModified())))
        range = false;
    std::int64_t from = range ? *asked : 0;
    // Positions count from 0, so for a size of 1000 a start of 999 still gives one byte and 1000
    // gives the 416.
    if (range && from >= resource.size) {
        reply = StatusLine(416) + "Content-Range: bytes */" + std::to_string(resource.size) + "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
        Send(fd, reply.data(), reply.size());
        return;
    }
    // The cap leaves at least one byte to send. Content-Range tells the true start: size 1000,
    // asked 400 and `bytes` 50 give "450-999/1000".
    if (range && fault.kind == Fault::OtherOffset) from = std::min(resource.size - 1, from + fault.bytes);
    const std::int64_t count = resource.size - from;
    reply = StatusLine(range ? 206 : 200) + "Content-Type: " + ContentTypeOf(path) + "\r\n";
    if (validators_) reply += "ETag: " + resource.ETag() + "\r\nLast-Modified: " + resource.LastModified() + "\r\n";
    if (range)
        reply += "Content-Range: bytes " + std::to_string(from) + "-" + std::to_string(resource.size - 1) + "/" +
                 std::to_string(resource.size) + "\r\n";
    const bool chunked = fault.kind == Fault::Chunked;
    if (chunked) {
        reply += "Transfer-Encoding: chunked\r\n";
    } else if (fault.kind != Fault::NoLength) {
        // Only the announced length is altered; SendBody still sends `count` bytes. With 550 to
        // send and `bytes` 10, the header says 560 or 540.
        std::int64_t length = count;
        if (fault.kind == Fault::LengthTooLarge) length += fault.bytes;
        if (fault.kind == Fault::LengthTooSmall) length = std::max<std::int64_t>(0, length - fault.bytes);
        reply += "Content-Length: " + std::to_string(length) + "\r\n";
    }
    reply += "Connection: close\r\n\r\n";
    if (!Send(fd, reply.data(), reply.size())) return;
    // A finished body ends with a half-close, which is also how the client learns the end when no
    // length was sent.
    if (SendBody(fd, resource, from, count, fault, chunked)) ::shutdown(fd, SHUT_WR);
}

}  // namespace storeserver
