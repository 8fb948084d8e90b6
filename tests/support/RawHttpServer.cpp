/*
 * One thread serves the connections in turn, waiting on the listener and an eventfd together. The
 * destructor writes to the eventfd to end that wait, then joins the thread. The stored requests
 * are shared with the test's thread under lock_.
 */
#include "tests/support/RawHttpServer.h"

#include "platform/LoopbackSocket.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace testsupport {
RawHttpServer::RawHttpServer(std::string reply) : reply_(std::move(reply)) {
    listener_ = platform::ListenOnLoopback(&port_).Release();
    stop_ = ::eventfd(0, EFD_CLOEXEC);
    // Started last, because Serve reads both descriptors without a lock.
    thread_ = std::thread([this] { Serve(); });
}

RawHttpServer::~RawHttpServer() {
    const std::uint64_t one = 1;
    [[maybe_unused]] auto written = ::write(stop_, &one, sizeof one);
    // The descriptors are closed only after the join, as Serve may still be using them.
    thread_.join();
    ::close(listener_);
    ::close(stop_);
}

std::vector<std::string> RawHttpServer::Requests() const {
    std::lock_guard guard(lock_);
    return requests_;
}

void RawHttpServer::Serve() {
    for (;;) {
        pollfd fds[2] = {{listener_, POLLIN, 0}, {stop_, POLLIN, 0}};
        ::poll(fds, 2, -1);
        // Checked before accepting, so a stop wins over a connection that is also waiting.
        if (fds[1].revents) return;
        const int connection = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (connection < 0) continue;
        std::string head;
        char buffer[4096];
        while (head.find("\r\n\r\n") == std::string::npos) {
            const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
            if (got <= 0) break;
            head.append(buffer, static_cast<std::size_t>(got));
        }
        // A body announced by Content-Length is kept with the head.
        const auto length_at = head.find("Content-Length: ");
        const auto body_at = head.find("\r\n\r\n");
        if (length_at != std::string::npos && body_at != std::string::npos) {
            // Skips the 4 bytes of the blank line and the 16 of the header name: with body_at 100
            // and a length of 20, wanted is 124.
            const std::size_t wanted = body_at + 4 + std::stoul(head.substr(length_at + 16));
            while (head.size() < wanted) {
                const ssize_t got = ::recv(connection, buffer, sizeof buffer, 0);
                if (got <= 0) break;
                head.append(buffer, static_cast<std::size_t>(got));
            }
        }
        {
            // Stored before the reply goes out, so a client that has its reply finds its request
            // in Requests().
            std::lock_guard guard(lock_);
            requests_.push_back(head);
        }
        ::send(connection, reply_.data(), reply_.size(), MSG_NOSIGNAL);
        ::shutdown(connection, SHUT_RDWR);
        ::close(connection);
    }
}

}  // namespace testsupport
