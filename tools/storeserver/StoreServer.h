#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/UniqueFd.h"
#include "tools/storeserver/TlsFront.h"

namespace storeserver {

// What a reply does wrong. `bytes` counts body bytes sent before the fault acts.
struct Fault {
    enum Kind {
        None,
        ResetAfter,      // the connection is reset after `bytes`
        CloseAfter,      // closed cleanly after `bytes` (a short body)
        IgnoreRange,     // a 200 with the whole resource to a ranged request
        OtherOffset,     // a 206 starting `bytes` later than asked
        Status,          // `status` with a small error page
        LengthTooLarge,  // Content-Length `bytes` more than sent, then closed
        LengthTooSmall,  // Content-Length `bytes` less than sent
        NoLength,        // no Content-Length, the body ends with the connection
        Chunked,         // Transfer-Encoding: chunked
        Slow,            // `bytes` per second
        Stall,           // after `bytes`, nothing more until the client goes
        Redirect,        // a 302 to the same resource
        Changed,         // served as if replaced by another of the same size (new validators),
                         // If-Range ignored: a part of the new one to a client resuming the old
    };
    Kind kind = None;
    std::int64_t bytes = 0;
    int status = 0;
};
const char* FaultName(Fault::Kind kind);

// The bytes of a generated resource: the same seed and offset always give the same bytes.
void GeneratedBytes(std::uint64_t seed, std::int64_t offset, char* out, std::size_t count);
std::string GeneratedResource(std::uint64_t seed, std::int64_t size);

// A reply made per request.
struct Reply {
    int status = 200;
    std::string contentType = "application/json";
    std::string body;
};
// Makes the reply to a request from its target (path and query) and its body.
using Handler = std::function<Reply(const std::string& target, const std::string& body)>;

// A loopback HTTP/1.1 server of store resources (generated of any size, or files) whose
// replies can break on purpose: per request from a queue, or from a seeded schedule. Ranges
// "bytes=N-" are answered, with If-Range against the resource's ETag or Last-Modified (both sent
// with every reply; they change when a path gets another resource); every request head is
// kept. Each connection on a thread of its own.
class StoreServer {
public:
    // `port` 0: a free one. Valid() is false when the port could not be had (or the TLS
    // identity could not be used). With `tls` every connection is HTTPS.
    explicit StoreServer(int port = 0, std::optional<TlsIdentity> tls = std::nullopt);
    ~StoreServer();
    StoreServer(const StoreServer&) = delete;
    StoreServer& operator=(const StoreServer&) = delete;

    bool Valid() const { return listener_.Valid() && (!tls_ || tls_->Valid()); }
    int Port() const { return port_; }
    std::string Url(const std::string& path) const { return (tls_ ? "https" : "http") + std::string("://127.0.0.1:") + std::to_string(port_) + path; }

    void AddGenerated(const std::string& path, std::int64_t size, std::uint64_t seed);
    void AddFile(const std::string& path, const std::string& file_path);
    // A resource made per request (a queued status fault still answers in its place).
    void AddHandler(const std::string& path, Handler handler);
    // The next requests (any path) get these faults, in order.
    void QueueFault(const Fault& fault);
    // The same for the next request of this path alone: a page's late side request (its icon)
    // never takes it.
    void QueueFaultFor(const std::string& path, const Fault& fault);
    // From now on each request draws a fault from this seed: `percent` of them are faulty.
    void UseSchedule(std::uint64_t seed, int percent);
    // Every reply without a fault of its own is sent this fast (0: at once).
    void SetBytesPerSecond(std::int64_t rate) { rate_ = rate; }
    // Whether replies carry ETag and Last-Modified (and If-Range is honoured): a server that
    // sends neither leaves a client only the length to tell one resource from another.
    void SendValidators(bool send) { validators_ = send; }
    std::vector<std::string> RequestHeads() const;
    int Requests() const { return requests_.load(); }

private:
    struct Resource {
        std::int64_t size = 0;
        std::uint64_t seed = 0;
        std::string file;  // empty: generated
        std::int64_t modified = 0;  // seconds since 1970, for Last-Modified and the ETag
        std::string ETag() const;
        std::string LastModified() const;
    };
    void AcceptLoop();
    void Serve(platform::UniqueFd connection);
    void Answer(int fd, std::string head, const Handler& handler, const Fault& fault);
    Fault NextFault(const std::string& path, std::int64_t size);
    bool Send(int fd, const char* data, std::size_t size);
    bool SendBody(int fd, const Resource& resource, std::int64_t from, std::int64_t count, const Fault& fault, bool chunked);

    void ServeTls(platform::UniqueFd tcp);

    std::unique_ptr<TlsFront> tls_;
    platform::UniqueFd listener_;
    platform::UniqueFd stop_;
    int port_ = 0;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> validators_{true};
    std::atomic<int> requests_{0};
    std::atomic<std::int64_t> rate_{0};
    mutable std::mutex lock_;
    std::map<std::string, Resource> resources_;
    unsigned generation_ = 0;  // resources added so far
    std::map<std::string, Handler> handlers_;
    std::deque<std::pair<std::string, Fault>> queued_;  // path (empty: any) and fault
    std::optional<std::mt19937_64> schedule_;
    int schedulePercent_ = 0;
    std::vector<std::string> heads_;
    struct Connection {
        std::thread thread;
        std::shared_ptr<std::atomic<bool>> done;
    };
    std::vector<Connection> connections_;  // the acceptor's own
    std::thread acceptor_;
};

}  // namespace storeserver
