#include "tools/tabletsim/AdbSession.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "platform/LoopbackSocket.h"
#include "tools/tabletsim/SyncService.h"
#include "tools/tabletsim/TabletState.h"

namespace tabletsim {

struct AdbSession::Stream {
    std::uint32_t local_id = 0;
    std::uint32_t remote_id = 0;
    std::deque<std::string> pending;
    bool awaiting_okay = false;
    bool close_after_drain = false;
    std::unique_ptr<SyncService> sync;
    std::uint64_t sync_sent = 0;  // sync reply bytes sent so far
    int companion = -1;  // relayed "tcp:" stream
};

namespace {

constexpr int kDevicePort = 20000;

// A slow sync link: the time `bytes` take at the fault's rate (the link waits meanwhile).
void TakeSyncTime(const TabletFaults& faults, std::size_t bytes) {
    if (faults.sync_bytes_per_second > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<std::int64_t>(bytes) * 1000 / faults.sync_bytes_per_second));
}

}  // namespace

AdbSession::AdbSession(int socket, SessionHost host) : socket_(socket), host_(std::move(host)) {}

AdbSession::~AdbSession() {
    Shutdown();
    std::unique_lock guard(lock_);
    relays_done_.wait(guard, [this] { return active_relays_ == 0; });
    ::close(socket_);
}

void AdbSession::Shutdown() {
    ::shutdown(socket_, SHUT_RDWR);
    std::lock_guard guard(lock_);
    for (auto& [id, stream] : streams_)
        if (stream->companion >= 0) ::shutdown(stream->companion, SHUT_RDWR);
}

bool AdbSession::Connected() const {
    std::lock_guard guard(lock_);
    return connected_;
}

void AdbSession::Run() {
    while (const auto message = ReadMessage(socket_, 1024 * 1024 + 4096)) Handle(*message);
    std::lock_guard guard(lock_);
    connected_ = false;
}

void AdbSession::Send(const AdbMessage& message) { SendAll(socket_, EncodeMessage(message)); }

void AdbSession::Handle(const AdbMessage& message) {
    std::unique_lock guard(lock_);
    switch (message.command) {
        case A_CNXN: {
            const TabletFaults faults = host_.tablet->Faults();
            if (faults.offline) return;  // the handshake never completes
            if (faults.unauthorized) {
                Send({A_AUTH, kAuthToken, 0, std::string(20, '\x5A')});
                return;
            }
            max_payload_ = std::min(message.arg1, kDeviceMaxPayload);
            connected_ = true;
            const TabletState& t = *host_.tablet;
            Send({A_CNXN, kDeviceVersion, kDeviceMaxPayload,
                  host_.state + "::ro.product.name=" + t.product_name + ";ro.product.model=" + t.model +
                      ";ro.product.device=" + t.device_name + ";"});
            return;
        }
        case A_AUTH:
            // Every signature is refused (a new token asks for the next key); the public key
            // that follows is never accepted, so the host sees "unauthorized".
            if (message.arg0 == kAuthSignature) Send({A_AUTH, kAuthToken, 0, std::string(20, '\x5A')});
            return;
        case A_OPEN: {
            std::string service = message.payload;
            if (!service.empty() && service.back() == '\0') service.pop_back();
            guard.unlock();
            Open(message.arg0, service);
            return;
        }
        case A_WRTE: {
            const auto it = streams_.find(message.arg1);
            if (it == streams_.end()) return;
            Send({A_OKAY, it->first, it->second->remote_id, {}});
            guard.unlock();
            Write(message.arg1, message.payload);
            return;
        }
        case A_OKAY: {
            const auto it = streams_.find(message.arg1);
            if (it == streams_.end()) return;
            it->second->awaiting_okay = false;
            Flush(*it->second);
            return;
        }
        case A_CLSE: {
            const auto it = streams_.find(message.arg1);
            if (it == streams_.end()) return;
            if (it->second->companion >= 0) ::shutdown(it->second->companion, SHUT_RDWR);
            else streams_.erase(it);
            return;
        }
        default:
            return;
    }
}

void AdbSession::Open(std::uint32_t remote_id, const std::string& service) {
    std::unique_lock guard(lock_);
    auto stream = std::make_unique<Stream>();
    stream->local_id = next_id_++;
    stream->remote_id = remote_id;
    const std::uint32_t local_id = stream->local_id;

    if (service.starts_with("tcp:")) {
        const int port = std::atoi(service.c_str() + 4);
        const int companion = (port == kDevicePort && host_.tablet->CompanionRunning())
                                  ? platform::ConnectToLoopback(host_.companion_port).Release()
                                  : -1;
        if (companion < 0) {
            Send({A_CLSE, 0, remote_id, {}});
            return;
        }
        stream->companion = companion;
        streams_[local_id] = std::move(stream);
        Send({A_OKAY, local_id, remote_id, {}});
        ++active_relays_;
        std::thread([this, local_id, companion] { Relay(local_id, companion); }).detach();
        return;
    }
    if (service.starts_with("shell:") && service.size() > 6) {
        streams_[local_id] = std::move(stream);
        Send({A_OKAY, local_id, remote_id, {}});
        guard.unlock();
        Queue(local_id, host_.tablet->RunShell(service.substr(6)), true);
        return;
    }
    if (service == "sync:") {
        stream->sync = std::make_unique<SyncService>(*host_.tablet, [this, local_id](std::string reply) {
            Queue(local_id, std::move(reply), false);
        });
        streams_[local_id] = std::move(stream);
        Send({A_OKAY, local_id, remote_id, {}});
        return;
    }
    if (service == "reboot:" || service == "reboot:recovery" || service == "reboot:efex") {
        streams_[local_id] = std::move(stream);
        Send({A_OKAY, local_id, remote_id, {}});
        guard.unlock();
        Queue(local_id, {}, true);
        host_.reboot(service.substr(7));
        return;
    }
    Send({A_CLSE, 0, remote_id, {}});
}

void AdbSession::Write(std::uint32_t local_id, const std::string& data) {
    std::unique_lock guard(lock_);
    const auto it = streams_.find(local_id);
    if (it == streams_.end()) return;
    Stream& stream = *it->second;
    if (stream.companion >= 0) {
        SendAll(stream.companion, data);
        return;
    }
    if (stream.sync) {
        SyncService* sync = stream.sync.get();
        guard.unlock();
        TakeSyncTime(host_.tablet->Faults(), data.size());
        sync->Receive(data);  // replies come back through Queue
        if (sync->Finished()) Queue(local_id, {}, true);
    }
}

void AdbSession::Queue(std::uint32_t local_id, std::string data, bool close_after) {
    std::lock_guard guard(lock_);
    const auto it = streams_.find(local_id);
    if (it == streams_.end()) return;
    Stream& stream = *it->second;
    for (std::size_t at = 0; at < data.size(); at += max_payload_) stream.pending.push_back(data.substr(at, max_payload_));
    if (close_after) stream.close_after_drain = true;
    Flush(stream);
}

void AdbSession::Flush(Stream& stream) {
    if (stream.awaiting_okay) return;
    if (!stream.pending.empty()) {
        if (stream.sync) {
            const TabletFaults faults = host_.tablet->Faults();
            TakeSyncTime(faults, stream.pending.front().size());
            stream.sync_sent += stream.pending.front().size();
            if (faults.recv_drop_after_bytes >= 0 && stream.sync_sent > static_cast<std::uint64_t>(faults.recv_drop_after_bytes)) {
                ::shutdown(socket_, SHUT_RDWR);  // the cable goes mid-transfer
                return;
            }
        }
        Send({A_WRTE, stream.local_id, stream.remote_id, std::move(stream.pending.front())});
        stream.pending.pop_front();
        stream.awaiting_okay = true;
        return;
    }
    if (stream.close_after_drain) {
        Send({A_CLSE, stream.local_id, stream.remote_id, {}});
        if (stream.companion >= 0) ::shutdown(stream.companion, SHUT_RDWR);
        streams_.erase(stream.local_id);
    }
}

void AdbSession::Relay(std::uint32_t local_id, int companion) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::recv(companion, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        Queue(local_id, std::string(buffer, static_cast<std::size_t>(got)), false);
    }
    std::lock_guard guard(lock_);
    if (const auto it = streams_.find(local_id); it != streams_.end()) {
        it->second->companion = -1;
        it->second->close_after_drain = true;
        Flush(*it->second);
    }
    ::close(companion);
    --active_relays_;
    relays_done_.notify_all();
}

}  // namespace tabletsim
