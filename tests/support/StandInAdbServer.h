#pragma once

#include <sys/socket.h>

#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/LoopbackSocket.h"

namespace testsupport {

// Another program's adb server on a port, as far as its host protocol goes: each request
// ("host:version") gets its set answer as OKAY with a length-prefixed text; "host:kill" is
// answered with OKAY and ignored unless `ends_on_kill`; a forward is taken (OKAY for the
// tablet, OKAY for the forward) and nothing is made of it; anything else is refused with FAIL.
class StandInAdbServer {
public:
    StandInAdbServer(int port, std::map<std::string, std::string> answers, bool ends_on_kill)
        : answers_(std::move(answers)), ends_on_kill_(ends_on_kill) {
        int bound = 0;
        listener_ = platform::ListenOnLoopbackPort(port, &bound);
        thread_ = std::thread([this] { Serve(); });
    }
    ~StandInAdbServer() { Stop(); }
    void Stop() {
        {
            std::lock_guard guard(lock_);
            if (listener_.Valid()) ::shutdown(listener_.Get(), SHUT_RDWR);
        }
        if (thread_.joinable()) thread_.join();
        std::lock_guard guard(lock_);
        listener_.Reset();
    }
    bool Listening() const {
        std::lock_guard guard(lock_);
        return listener_.Valid();
    }
    std::vector<std::string> Requests() const {
        std::lock_guard guard(lock_);
        return requests_;
    }

private:
    static std::string Prefixed(const std::string& text) {
        char length[5];
        std::snprintf(length, sizeof length, "%04x", static_cast<unsigned>(text.size()));
        return length + text;
    }
    void Serve() {
        const int listener = listener_.Get();  // closed only by this thread, or after it ended
        for (;;) {
            platform::UniqueFd connection(::accept(listener, nullptr, nullptr));
            if (!connection.Valid()) return;
            char buffer[1024] = {};
            const ssize_t got = ::recv(connection.Get(), buffer, sizeof buffer - 1, 0);
            const std::string request = got > 4 ? std::string(buffer + 4, static_cast<std::size_t>(got - 4)) : "";
            {
                std::lock_guard guard(lock_);
                requests_.push_back(request);
            }
            std::string reply;
            if (request == "host:kill") reply = "OKAY";
            else if (request.starts_with("host:forward:")) reply = "OKAYOKAY";
            else if (const auto it = answers_.find(request); it != answers_.end()) reply = "OKAY" + Prefixed(it->second);
            else reply = "FAIL" + Prefixed("unknown request");
            ::send(connection.Get(), reply.data(), reply.size(), MSG_NOSIGNAL);
            if (request == "host:kill" && ends_on_kill_) {
                // As a server that ends: the port is free at once for the next one.
                std::lock_guard guard(lock_);
                listener_.Reset();
                return;
            }
        }
    }

    std::map<std::string, std::string> answers_;
    bool ends_on_kill_;
    platform::UniqueFd listener_;
    mutable std::mutex lock_;
    std::vector<std::string> requests_;
    std::thread thread_;
};

}  // namespace testsupport
