/*
 * Plays the tablet's side of one adb connection. Run reads messages on its caller's thread and
 * hands them to Handle, which answers the handshake itself and passes opened services to Open and
 * incoming data to Write. Replies take one road: Queue cuts them into payload-sized pieces, and
 * Flush sends one piece and waits for the host's OKAY before the next. Relay threads of "tcp:"
 * streams use the same Queue, so lock_ guards the stream table and the connection flags. Send is
 * called with lock_ held and takes link_lock_ inside it, so the two must not be taken in the other
 * order.
 */
#include "tools/tabletsim/AdbSession.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <vector>
#include <thread>

#include "devicelink/PackageReplies.h"
#include "platform/LoopbackSocket.h"
#include "tools/tabletsim/ShellWords.h"
#include "tools/tabletsim/SyncService.h"
#include "tools/tabletsim/TabletState.h"

namespace tabletsim {

// One open service, found in streams_ by local_id, the id this side gave it; remote_id is the
// host's own. A stream is an install, a sync service or a relay, or none of these when it only
// carries a command's output.
struct AdbSession::Stream {
    std::uint32_t local_id = 0;
    // A streamed install: the package bytes still to come, what came, and "-r".
    std::uint64_t install_remaining = 0;
    std::string install_bytes;
    bool install_replace = false;
    // True from the open until the last announced byte is in. Write clears it before the reply is
    // queued, so data after that is ignored.
    bool installing = false;
    // -1 marks a plain streamed install, which goes to InstallBytes instead of
    // WriteInstallSession.
    int session = -1;          // install-write: the session and the file's name
    std::string session_file;
    std::uint32_t remote_id = 0;
    // Reply pieces not sent yet, in sending order, each at most max_payload_ long.
    std::deque<std::string> pending;
    // Set when a WRTE goes out and cleared by the host's OKAY; Flush sends nothing while it is
    // set.
    bool awaiting_okay = false;
    // No more output is coming: Flush sends CLSE and erases the stream once pending is empty.
    bool close_after_drain = false;
    std::unique_ptr<SyncService> sync;
    std::uint64_t sync_sent = 0;  // sync reply bytes sent so far
    int companion = -1;  // relayed "tcp:" stream
};

namespace {

// The one "tcp:" port that is answered; Open refuses the others.
constexpr int kDevicePort = 20000;
constexpr unsigned char kShellStdout = 1, kShellStderr = 2, kShellExit = 3;

// Shell protocol v2: each piece as id, little-endian length, data; the exit code last.
std::string ShellV2Packets(const ShellResult& result) {
    std::string out;
    const auto packet = [&](unsigned char id, const std::string& data) {
        out += static_cast<char>(id);
        // Least significant byte first: 300 bytes of data give the length 2C 01 00 00.
        for (int i = 0; i < 4; ++i) out += static_cast<char>((data.size() >> (8 * i)) & 0xFF);
        out += data;
    };
    // Empty output makes no packet, but the exit packet is always there, so a silent command still
    // yields 6 bytes.
    if (!result.out.empty()) packet(kShellStdout, result.out);
    if (!result.err.empty()) packet(kShellStderr, result.err);
    // One byte carries the code, so only its low 8 bits survive: 256 arrives as 0, -1 as 255.
    packet(kShellExit, std::string(1, static_cast<char>(result.exit_code & 0xFF)));
    return out;
}

// The size a streamed install announces ("… install -S 1234 …"), with "-r" noted.
std::optional<std::uint64_t> StreamedInstallSize(const std::vector<std::string>& words, bool& replace) {
    // Options count only after the word "install": "package install -r -S 1234" gives 1234 with
    // replace set.
    const auto install = std::find(words.begin(), words.end(), "install");
    if (install == words.end()) return std::nullopt;
    replace = std::find(install, words.end(), "-r") != words.end();
    const auto size = std::find(install, words.end(), "-S");
    if (size == words.end() || size + 1 == words.end()) return std::nullopt;
    // A size of 0 is a real answer, an install with no bytes to wait for, and differs from
    // nothing, which means an ordinary command.
    return std::strtoull((size + 1)->c_str(), nullptr, 10);
}

// A slow sync link: the time `bytes` take at the fault's rate (the link waits meanwhile).
void TakeSyncTime(const TabletFaults& faults, std::size_t bytes) {
    // Zero or less means no limit. At 1000000 bytes per second a piece of 65536 bytes takes 65 ms,
    // the fraction being dropped.
    if (faults.sync_bytes_per_second > 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(static_cast<std::int64_t>(bytes) * 1000 / faults.sync_bytes_per_second));
}

}  // namespace

// The session takes over the socket; the destructor closes it.
AdbSession::AdbSession(int socket, SessionHost host) : socket_(socket), host_(std::move(host)) {}

// Run must have returned before this, as it uses the same members.
AdbSession::~AdbSession() {
    Shutdown();
    std::unique_lock guard(lock_);
    // Relay threads are detached and use this object up to their last lines, so it must outlive
    // them. Shutdown has ended their recv, which lets this wait finish.
    relays_done_.wait(guard, [this] { return active_relays_ == 0; });
    ::close(socket_);
}

// Shuts sockets down without closing them: a thread blocked in a read wakes up, while the
// descriptor numbers stay valid for whoever still uses them.
void AdbSession::Shutdown() {
    ::shutdown(socket_, SHUT_RDWR);
    // Taken only after the link is shut, because another thread may hold lock_ while it is blocked
    // sending on that link.
    std::lock_guard guard(lock_);
    for (auto& [id, stream] : streams_)
        if (stream->companion >= 0) ::shutdown(stream->companion, SHUT_RDWR);
}

void AdbSession::Accept() {
    connected_ = true;
    const TabletState& t = *host_.tablet;
    // A fault may replace the profile's feature list. Unset means the profile's own; set but empty
    // drops the "features=" part from the banner.
    const std::string announced = t.Faults().features.value_or(std::string(TraitsOf(t.profile).features));
    const std::string features = announced.empty() ? "" : "features=" + announced;
    Send({A_CNXN, kDeviceVersion, kDeviceMaxPayload,
          host_.state + "::ro.product.name=" + t.product_name + ";ro.product.model=" + t.model + ";ro.product.device=" + t.device_name +
              ";" + features});
}

// Acts only when a public key is waiting and the fault is gone. Clearing awaiting_user_ makes
// repeated calls answer one key once.
void AdbSession::AllowIfAuthorised() {
    std::lock_guard guard(lock_);
    if (!awaiting_user_ || host_.tablet->Faults().unauthorized) return;
    awaiting_user_ = false;
    Accept();
}

bool AdbSession::Connected() const {
    std::lock_guard guard(lock_);
    return connected_;
}

// Messages are handled one at a time, so a slow command holds up whatever the host sends after it,
// OKAYs included. The limit given to ReadMessage lies above the 256 KiB this side announces.
void AdbSession::Run() {
    while (const auto message = ReadMessage(socket_, 1024 * 1024 + 4096)) Handle(*message);
    std::lock_guard guard(lock_);
    connected_ = false;
}

// Relay threads send as well as the thread in Run; link_lock_ keeps their messages from mixing on
// the socket.
void AdbSession::Send(const AdbMessage& message) {
    std::lock_guard link(link_lock_);
    SendAll(socket_, EncodeMessage(message));
    // A link of limited speed (USB 2.0 carries about 30 MB/s): what it sends takes its time,
    // every stream of the tablet in turn.
    if (const int rate = host_.tablet->Faults().link_bytes_per_second; rate > 0) {
        const auto now = std::chrono::steady_clock::now();
        // Books the link from the moment it falls free, or from now if it was idle, so idle time
        // is not saved up. At 30000000 bytes per second a payload of 262144 bytes books 8738
        // microseconds; the header is not counted.
        link_free_at_ = std::max(link_free_at_, now) +
                        std::chrono::microseconds(static_cast<std::int64_t>(message.payload.size()) * 1'000'000 / rate);
        std::this_thread::sleep_until(link_free_at_);
    }
}

// Open and Write take lock_ themselves and it is not recursive, so their cases release it before
// the call.
void AdbSession::Handle(const AdbMessage& message) {
    std::unique_lock guard(lock_);
    switch (message.command) {
        case A_CNXN: {
            const TabletFaults faults = host_.tablet->Faults();
            if (faults.offline) return;  // the handshake never completes
            if (faults.unauthorized) {
                // Kept already here, because Accept may follow much later from AllowIfAuthorised,
                // which has no CNXN to read it from.
                max_payload_ = std::min(message.arg1, kDeviceMaxPayload);
                Send({A_AUTH, kAuthToken, 0, std::string(20, '\x5A')});
                return;
            }
            // The smaller of the two sides' limits: a host offering 1048576 gets 262144, one
            // offering 4096 gets 4096.
            max_payload_ = std::min(message.arg1, kDeviceMaxPayload);
            Accept();
            return;
        }
        case A_AUTH:
            // Every signature is refused (a new token asks for the next key); the public key
            // that follows waits for the user, who allows it once the fault is cleared.
            if (message.arg0 == kAuthSignature) Send({A_AUTH, kAuthToken, 0, std::string(20, '\x5A')});
            if (message.arg0 == kAuthPublicKey) awaiting_user_ = true;
            return;
        case A_OPEN: {
            std::string service = message.payload;
            // The name may end in a NUL; it is taken off so that exact comparisons such as "sync:"
            // match.
            if (!service.empty() && service.back() == '\0') service.pop_back();
            guard.unlock();
            Open(message.arg0, service);
            return;
        }
        case A_WRTE: {
            // In the host's messages arg1 is the id this side gave the stream. Data for a stream
            // that is gone is dropped without an OKAY.
            const auto it = streams_.find(message.arg1);
            if (it == streams_.end()) return;
            // Acknowledged before the data is used, so the host can send its next piece while
            // Write works; the order holds because Run handles that piece only afterwards.
            Send({A_OKAY, it->first, it->second->remote_id, {}});
            guard.unlock();
            Write(message.arg1, message.payload);
            return;
        }
        case A_OKAY: {
            const auto it = streams_.find(message.arg1);
            if (it == streams_.end()) return;
            it->second->awaiting_okay = false;
            // This may erase the stream, so `it` must not be used afterwards.
            Flush(*it->second);
            return;
        }
        case A_CLSE: {
            const auto it = streams_.find(message.arg1);
            if (it == streams_.end()) return;
            // A relayed stream stays in the table: the shutdown ends the recv in Relay, which then
            // marks the stream for closing. Other streams are erased at once, along with their
            // unsent output.
            if (it->second->companion >= 0) ::shutdown(it->second->companion, SHUT_RDWR);
            else streams_.erase(it);
            return;
        }
        default:
            return;
    }
}

// Answers OKAY with the new local id, or refuses with CLSE and 0 as the id, since numbering starts
// at 1. A stream enters the table before its OKAY goes out, so the host's next message finds it.
// Commands run with lock_ released, so relays can go on meanwhile and Queue can take it.
void AdbSession::Open(std::uint32_t remote_id, const std::string& service) {
    std::unique_lock guard(lock_);
    auto stream = std::make_unique<Stream>();
    stream->local_id = next_id_++;
    stream->remote_id = remote_id;
    // Copied because `stream` is moved into the table before the id is last needed.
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
        // Counted under lock_ before the thread exists, so the destructor cannot miss a relay that
        // has not begun to run.
        ++active_relays_;
        std::thread([this, local_id, companion] { Relay(local_id, companion); }).detach();
        return;
    }
    // A bare "shell:" has no command to run and falls through to the refusal at the end.
    if (service.starts_with("shell:") && service.size() > 6) {
        streams_[local_id] = std::move(stream);
        Send({A_OKAY, local_id, remote_id, {}});
        guard.unlock();
        std::string output = host_.tablet->RunShell(service.substr(6));
        // Before Android 7 the shell runs in a pty: every LF comes out as CR LF.
        if (TraitsOf(host_.tablet->profile).shell_in_pty) {
            // "ok\n" becomes "ok\r\n", and a line that already ends in CR LF gets a second CR.
            std::string through_pty;
            for (const char c : output) {
                if (c == '\n') through_pty += '\r';
                through_pty += c;
            }
            output = std::move(through_pty);
        }
        Queue(local_id, host_.tablet->ShapeShellReply(std::move(output)), true);
        return;
    }
    const bool newer_adbd = TraitsOf(host_.tablet->profile).shell_v2_and_exec;
    // "shell,v2,TERM=…,raw:<command>": the shell protocol (a command is needed: no terminal).
    if (newer_adbd && service.starts_with("shell,") && service.find(",v2") != std::string::npos) {
        // The command starts after the first colon, and later colons belong to it:
        // "shell,v2,raw:echo a:b" runs "echo a:b".
        const std::size_t colon = service.find(':');
        if (colon == std::string::npos || colon + 1 == service.size()) {
            Send({A_CLSE, 0, remote_id, {}});
            return;
        }
        streams_[local_id] = std::move(stream);
        Send({A_OKAY, local_id, remote_id, {}});
        guard.unlock();
        Queue(local_id, host_.tablet->ShapeShellReply(ShellV2Packets(host_.tablet->RunShellCommand(service.substr(colon + 1)))), true);
        return;
    }
    // "exec:<command>" (raw, no exit code) and "abb_exec:package\0install\0…" (the same,
    // its words separated by NULs).
    if (newer_adbd && (service.starts_with("exec:") || service.starts_with("abb_exec:"))) {
        // Package commands end up as words headed by "package", whichever way they came: "exec:cmd
        // package install" loses "cmd", and in "exec:pm install" the first word is replaced.
        std::vector<std::string> words;
        if (service.starts_with("exec:")) {
            words = ShellWords(service.substr(5));
            if (words.size() >= 2 && words[0] == "cmd" && words[1] == "package") words.erase(words.begin());
            else if (!words.empty() && words[0] == "pm") words[0] = "package";
        } else {
            std::string rest = service.substr(9);
            // With `<=` a text that ends in a NUL gives an empty last word; Handle has already
            // removed one trailing NUL. A missing NUL makes `end` the end of the text, which
            // finishes the loop.
            for (std::size_t at = 0; at <= rest.size();) {
                const std::size_t end = std::min(rest.find('\0', at), rest.size());
                words.push_back(rest.substr(at, end - at));
                at = end + 1;
            }
        }
        // adb install-multiple: install-create, an install-write per file (its bytes follow),
        // install-commit.
        if (words.size() >= 2 && words[0] == "package" && (words[1] == "install-create" || words[1] == "install-commit")) {
            streams_[local_id] = std::move(stream);
            Send({A_OKAY, local_id, remote_id, {}});
            guard.unlock();
            const bool replace = std::find(words.begin(), words.end(), "-r") != words.end();
            // "package install-commit 7" commits session 7; without a number the session is -1.
            Queue(local_id,
                  words[1] == "install-create" ? host_.tablet->CreateInstallSession(replace)
                                               : host_.tablet->CommitInstallSession(words.size() >= 3 ? std::atoi(words[2].c_str()) : -1),
                  true);
            return;
        }
        // "install-write -S <size> <session> <name> -"
        if (words.size() >= 7 && words[0] == "package" && words[1] == "install-write" && words[2] == "-S") {
            // "package install-write -S 5000 3 base.apk -" waits for 5000 bytes for the file
            // base.apk of session 3.
            stream->install_remaining = std::strtoull(words[3].c_str(), nullptr, 10);
            stream->session = std::atoi(words[4].c_str());
            stream->session_file = words[5];
            stream->installing = true;
            const bool empty = stream->install_remaining == 0;
            streams_[local_id] = std::move(stream);
            Send({A_OKAY, local_id, remote_id, {}});
            guard.unlock();
            // With nothing to come, no WRTE would finish the install, so an empty Write does it.
            if (empty) Write(local_id, {});
            return;
        }
        bool replace = false;
        // Without "-S" and a value there is nothing to receive, and the words run as a command
        // below.
        const auto size = !words.empty() && words[0] == "package" ? StreamedInstallSize(words, replace) : std::nullopt;
        if (size) {
            stream->install_remaining = *size;
            stream->install_replace = replace;
            stream->installing = true;
        }
        streams_[local_id] = std::move(stream);
        Send({A_OKAY, local_id, remote_id, {}});
        guard.unlock();
        if (size && *size == 0) Write(local_id, {});
        if (size) return;  // the package bytes follow
        // "exec:" runs the host's own text, not the changed words. The words of "abb_exec:" are
        // quoted one by one, so a space inside a word does not split it.
        const std::string command = service.starts_with("exec:") ? service.substr(5) : "cmd " + [&] {
            std::string joined;
            for (const auto& word : words) joined += (joined.empty() ? "" : " ") + devicelink::TabletShellQuoted(word);
            return joined;
        }();
        const ShellResult result = host_.tablet->RunShellCommand(command);
        // There are no packets to tell the two apart here, so error text simply follows the
        // output.
        Queue(local_id, result.out + result.err, true);
        return;
    }
    if (service == "sync:") {
        // Captures the id and not the stream: Queue looks it up again and drops a reply whose
        // stream is gone.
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
        // The stalled reboot leaves the stream open: the host has its OKAY, but neither CLSE nor a
        // reboot follows.
        if (host_.tablet->Faults().reboot_stalls) return;
        guard.unlock();
        // Sends the CLSE while the link is still up, before the reboot is asked for.
        Queue(local_id, {}, true);
        host_.reboot(service.substr(7));
        return;
    }
    Send({A_CLSE, 0, remote_id, {}});
}

// Takes the host's data to whatever the stream is. Data for a stream that only returns command
// output matches no case and is ignored.
void AdbSession::Write(std::uint32_t local_id, const std::string& data) {
    std::unique_lock guard(lock_);
    const auto it = streams_.find(local_id);
    if (it == streams_.end()) return;
    Stream& stream = *it->second;
    if (stream.companion >= 0) {
        // Sent under lock_, which Relay also needs to close this descriptor, so the number cannot
        // go stale during the call.
        SendAll(stream.companion, data);
        return;
    }
    if (stream.installing) {
        // Takes no more than was announced: with 100 bytes left and 4096 arriving, 100 are kept
        // and the rest dropped.
        const std::size_t taken = static_cast<std::size_t>(std::min<std::uint64_t>(stream.install_remaining, data.size()));
        stream.install_bytes.append(data, 0, taken);
        stream.install_remaining -= taken;
        if (stream.install_remaining > 0) return;
        stream.installing = false;
        // What the install needs is moved or copied out first, because the stream must not be
        // touched once the lock is released.
        std::string bytes = std::move(stream.install_bytes);
        const bool replace = stream.install_replace;
        const int session = stream.session;
        const std::string file = stream.session_file;
        guard.unlock();
        Queue(local_id,
              session >= 0 ? host_.tablet->WriteInstallSession(session, file, std::move(bytes)) : host_.tablet->InstallBytes(std::move(bytes), replace),
              true);
        return;
    }
    if (stream.sync) {
        SyncService* sync = stream.sync.get();
        // Replies made by Receive go through Queue, which takes lock_, so it must be free here.
        guard.unlock();
        TakeSyncTime(host_.tablet->Faults(), data.size());
        sync->Receive(data);  // replies come back through Queue
        // Empty data only marks the stream for closing; replies still pending go out first.
        if (sync->Finished()) Queue(local_id, {}, true);
    }
}

void AdbSession::Queue(std::uint32_t local_id, std::string data, bool close_after) {
    std::lock_guard guard(lock_);
    const auto it = streams_.find(local_id);
    if (it == streams_.end()) return;
    Stream& stream = *it->second;
    // At a limit of 262144, 600000 bytes become pieces of 262144, 262144 and 75712; empty data
    // adds none.
    for (std::size_t at = 0; at < data.size(); at += max_payload_) stream.pending.push_back(data.substr(at, max_payload_));
    if (close_after) stream.close_after_drain = true;
    Flush(stream);
}

// Needs lock_ held. Sends at most one piece per call, and the OKAY for it brings the next call. It
// may erase `stream`, so callers must not use it afterwards.
void AdbSession::Flush(Stream& stream) {
    if (stream.awaiting_okay) return;
    if (!stream.pending.empty()) {
        if (stream.sync) {
            const TabletFaults faults = host_.tablet->Faults();
            TakeSyncTime(faults, stream.pending.front().size());
            stream.sync_sent += stream.pending.front().size();
            // Tested before the piece is sent: with a limit of 100000 and pieces of 65536, the
            // first goes out and the second, which would make 131072, cuts the link instead. A
            // negative limit turns this off.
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
    // Reached only when nothing is pending and the last piece has been acknowledged, so CLSE
    // cannot overtake data.
    if (stream.close_after_drain) {
        Send({A_CLSE, stream.local_id, stream.remote_id, {}});
        if (stream.companion >= 0) ::shutdown(stream.companion, SHUT_RDWR);
        streams_.erase(stream.local_id);
    }
}

// Carries one "tcp:" stream from the companion to the host, on its own thread; Write carries the
// other direction. It ends when the companion closes, recv fails, or another thread shuts the
// descriptor down.
void AdbSession::Relay(std::uint32_t local_id, int companion) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::recv(companion, buffer, sizeof buffer, 0);
        if (got <= 0) break;
        Queue(local_id, std::string(buffer, static_cast<std::size_t>(got)), false);
    }
    std::lock_guard guard(lock_);
    if (const auto it = streams_.find(local_id); it != streams_.end()) {
        // Cleared under the same lock as the close below, so no other thread uses the number after
        // the system may have given it to something else.
        it->second->companion = -1;
        it->second->close_after_drain = true;
        Flush(*it->second);
    }
    ::close(companion);
    // The count and the notice come last and under lock_: the destructor cannot go on until this
    // thread lets go of the lock.
    --active_relays_;
    relays_done_.notify_all();
}

}  // namespace tabletsim
