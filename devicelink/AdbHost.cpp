/*
 * Talks to the adb server over loopback: a request goes out behind its length in four hex digits,
 * and the answer starts with OKAY or FAIL. HostConnection joins one socket with one deadline, and
 * each AdbHostClient call opens a new one, so nothing carries over between calls. Calls to a
 * tablet first send host:transport with its serial and, after OKAY, name the service on the same
 * socket, which then carries that service's data. StatFiles and PullFile hand such a socket to a
 * SyncSession. The free functions choose the port and take shell output and feature lists apart.
 */
#include "devicelink/AdbHost.h"

#include <cstdio>
#include <cstdlib>

#include "devicelink/AdbServerOwner.h"
#include "devicelink/SyncSession.h"
#include "platform/LoopbackSocket.h"
#include "platform/StreamSocket.h"
#include "platform/Waitable.h"

namespace devicelink {
namespace {

constexpr int kDefaultServerPort = 5037;
constexpr unsigned char kShellStdout = 1, kShellStderr = 2, kShellExit = 3;

// One connection to the server, every wait bounded by one deadline (and, for what the tablet
// streams, by the silence allowed between two pieces); none to a server of another account.
class HostConnection {
public:
    HostConnection(int port, int timeout_ms, int silence_ms = platform::kInfinite)
        : socket_(platform::ConnectToLoopback(port)), deadline_(timeout_ms, silence_ms) {
        // Noted before the socket may be reset, so that CheckServer can tell another account's
        // server from no server at all.
        listening_ = socket_.Valid();
        if (listening_ && AdbConnectionIsForeign(socket_.Get(), port)) socket_.Reset();
    }

    bool Connected() const { return socket_.Valid(); }
    // Something took the connection (ours, or another account's when not Connected).
    bool Listening() const { return listening_; }
    // Passes the open socket on so that it outlives this object; nothing may be sent or received
    // here afterwards.
    platform::UniqueFd Release() { return std::move(socket_); }

    bool SendBytes(std::string_view bytes) { return platform::SendAll(socket_.Get(), bytes); }

    // "host:version" has 12 characters and goes out as "000chost:version". A request must stay
    // below 65536 bytes, since four digits can state no more than 65535.
    bool SendRequest(const std::string& request) {
        char prefix[5];
        std::snprintf(prefix, sizeof prefix, "%04x", static_cast<unsigned>(request.size() & 0xFFFF));
        return platform::SendAll(socket_.Get(), prefix + request);
    }

    // All or nothing: bytes of an incomplete piece are discarded.
    std::optional<std::string> ReceiveExactly(std::size_t size) {
        std::string out(size, '\0');
        if (!deadline_.ReceiveExactly(socket_.Get(), out.data(), size)) return std::nullopt;
        return out;
    }

    // Everything until the device closes the stream (or the deadline, or the size bound).
    std::string ReceiveToEnd(std::size_t max_bytes = AdbHostClient::kMaxReplyBytes) {
        std::string out;
        char buffer[65536];
        // The bound is checked between reads, so the result may exceed max_bytes by up to 65535
        // bytes.
        while (out.size() < max_bytes) {
            const std::size_t n = deadline_.Receive(socket_.Get(), buffer, sizeof buffer);
            // The caller can't tell from the text whether the stream was closed or time ran out,
            // which is why Shell looks for an end mark or an exit packet.
            if (n == 0) break;
            out.append(buffer, n);
        }
        return out;
    }

    // A 4-hex-digit length and that many bytes.
    std::optional<std::string> ReceiveLengthPrefixed() {
        const auto length = ReceiveExactly(4);
        if (!length) return std::nullopt;
        char* end = nullptr;
        const unsigned long size = std::strtoul(length->c_str(), &end, 16);
        // "0029" gives 41; a text where parsing stops early, such as "00zz", is refused.
        if (end != length->c_str() + 4) return std::nullopt;
        return ReceiveExactly(size);
    }

    // OKAY, or FAIL and its reason.
    HostReply ReceiveStatus() {
        // The untouched reply goes back when no status came or the word is unknown. The first
        // field is set for OKAY and FAIL alike, so a refusal differs from no answer.
        HostReply reply;
        const auto status = ReceiveExactly(4);
        if (!status) return reply;
        if (*status == "OKAY") return {true, true, {}};
        if (*status != "FAIL") return reply;
        const auto reason = ReceiveLengthPrefixed();
        // A FAIL whose reason doesn't arrive whole is still a refusal, with an empty text.
        return {true, false, reason.value_or("")};
    }

private:
    platform::UniqueFd socket_;
    platform::ReceiveDeadline deadline_;
    bool listening_ = false;
};

// A host request whose OKAY carries a length-prefixed text, on this connection.
HostReply QueryOver(HostConnection& connection, const std::string& request) {
    if (!connection.Connected() || !connection.SendRequest(request)) return {};
    HostReply reply = connection.ReceiveStatus();
    if (!reply.okay) return reply;
    const auto text = connection.ReceiveLengthPrefixed();
    // An OKAY without its whole text counts as no answer, so a caller doesn't take missing text
    // for an empty one.
    if (!text) return {};
    reply.text = *text;
    return reply;
}

}  // namespace

int AdbServerPort() {
    if (const char* text = std::getenv("ANDROID_ADB_SERVER_PORT")) {
        char* end = nullptr;
        const long port = std::strtol(text, &end, 10);
        // The whole text must be a number from 1 to 65535: "0", "5038x" and an empty value all
        // lead to the default port.
        if (end != text && *end == '\0' && port > 0 && port < 65536) return static_cast<int>(port);
    }
    return kDefaultServerPort;
}

bool HasAdbFeature(std::string_view features, std::string_view feature) {
    while (!features.empty()) {
        const std::size_t comma = features.find(',');
        // Whole names are compared, so "shell" doesn't match "shell_v2". At the last name comma is
        // npos and substr takes all that is left.
        if (features.substr(0, comma) == feature) return true;
        if (comma == std::string_view::npos) break;
        features.remove_prefix(comma + 1);
    }
    return false;
}

std::string WithoutPtyLineEnds(std::string_view output) {
    std::string text;
    text.reserve(output.size());
    // Only a CR directly before an LF is dropped; a lone one stays, and CR CR LF becomes CR LF.
    for (std::size_t i = 0; i < output.size(); ++i)
        if (!(output[i] == '\r' && i + 1 < output.size() && output[i + 1] == '\n')) text += output[i];
    return text;
}

// A packet is one id byte, a four-byte length and the data. Packets with other ids are skipped by
// their length. Only an exit packet sets complete, so a stream cut off before it can be
// recognised.
ShellReply DecodeShellV2(std::string_view stream) {
    ShellReply decoded;
    while (stream.size() >= 5) {
        const unsigned char id = static_cast<unsigned char>(stream[0]);
        std::uint32_t length = 0;
        // The lowest byte comes first, hence the walk from the back: bytes 05 01 00 00 give 256 +
        // 5 = 261.
        for (int i = 4; i >= 1; --i) length = (length << 8) | static_cast<unsigned char>(stream[static_cast<std::size_t>(i)]);
        // The last packet is cut short, so its data is left out. The loop condition keeps the
        // subtraction from going below zero.
        if (stream.size() - 5 < length) break;
        const std::string_view data = stream.substr(5, length);
        if (id == kShellStdout) decoded.output += data;
        else if (id == kShellStderr) decoded.errors += data;
        else if (id == kShellExit && length >= 1) {
            decoded.exit_code = static_cast<unsigned char>(data[0]);
            decoded.complete = true;
        }
        stream.remove_prefix(5 + length);
    }
    return decoded;
}

AdbHostClient::ServerCheck AdbHostClient::CheckServer() const {
    HostConnection connection(port_, timeout_ms_);
    ServerCheck check{connection.Listening(), connection.Listening() && !connection.Connected(), std::nullopt};
    const HostReply reply = QueryOver(connection, "host:version");
    // The version is exactly four hex digits: "0029" is 41, the number CAdbClient compares with
    // the 41 of its own 1.0.41.
    if (!reply.okay || reply.text.size() != 4) return check;
    char* end = nullptr;
    const long version = std::strtol(reply.text.c_str(), &end, 16);
    if (end == reply.text.c_str() + 4) check.version = static_cast<int>(version);
    return check;
}

std::optional<int> AdbHostClient::ServerVersion() const { return CheckServer().version; }

HostReply AdbHostClient::Query(const std::string& request) const {
    HostConnection connection(port_, timeout_ms_);
    return QueryOver(connection, request);
}

// For requests answered by the status alone, such as host:kill; a text after OKAY would stay
// unread, so those belong in Query.
HostReply AdbHostClient::Command(const std::string& request) const {
    HostConnection connection(port_, timeout_ms_);
    if (!connection.Connected() || !connection.SendRequest(request)) return {};
    return connection.ReceiveStatus();
}

HostReply AdbHostClient::Forward(const std::string& local, const std::string& remote) const {
    HostConnection connection(port_, timeout_ms_);
    if (!connection.Connected() || !connection.SendRequest("host:forward:" + local + ";" + remote)) return {};
    const HostReply transport = connection.ReceiveStatus();
    // The server answers a forward twice: first that it took the request, then whether the forward
    // was set up. After a FAIL there is no second status to wait for.
    return transport.okay ? connection.ReceiveStatus() : transport;
}

// Nothing means the tablet or the service could not be reached. Once the stream runs, whatever
// arrived is returned, even if time ran out, without an exit code or a sign that it is complete.
std::optional<std::string> AdbHostClient::Exec(const std::string& serial, const std::string& command, std::size_t max_bytes) const {
    HostConnection connection(port_, kStreamTimeoutMs, silence_ms_);
    if (!connection.Connected() || !connection.SendRequest("host:transport:" + serial) || !connection.ReceiveStatus().okay) return std::nullopt;
    if (!connection.SendRequest("exec:" + command) || !connection.ReceiveStatus().okay) return std::nullopt;
    return connection.ReceiveToEnd(max_bytes);
}

platform::UniqueFd AdbHostClient::OpenSync(const std::string& serial) const {
    HostConnection connection(port_, timeout_ms_);
    if (!connection.Connected() || !connection.SendRequest("host:transport:" + serial) || !connection.ReceiveStatus().okay) return {};
    if (!connection.SendRequest("sync:") || !connection.ReceiveStatus().okay) return {};
    // The deadline stays behind with the connection and covers only these two exchanges; the
    // callers here give their SyncSession its own silence limit.
    return connection.Release();
}

std::optional<std::map<std::string, SyncStat>> AdbHostClient::StatFiles(const std::string& serial, const std::vector<std::string>& paths) const {
    SyncSession session(OpenSync(serial), "", silence_ms_);
    std::map<std::string, SyncStat> stats;
    for (const auto& path : paths) {
        const auto entry = session.Stat(path);
        // One failed stat discards the whole answer, so a path absent from a returned map is one
        // that does not exist on the tablet.
        if (!entry) return std::nullopt;
        if (entry->Exists())
            stats[path] = {entry->mode, static_cast<std::uint32_t>(entry->size), static_cast<std::uint32_t>(entry->mtime)};
    }
    return stats;
}

std::optional<std::string> AdbHostClient::PullFile(const std::string& serial, const std::string& path, std::size_t max_bytes) const {
    SyncSession session(OpenSync(serial), "", silence_ms_);
    std::string file;
    const auto result = session.Pull(path, [&](std::string_view piece) {
        // Checked before appending, so the file held in memory never grows beyond max_bytes.
        if (file.size() + piece.size() > max_bytes) return false;
        file += piece;
        return true;
    });
    // Any other end gives nothing, so a partly pulled file is not mistaken for a whole one.
    if (result.end != SyncEnd::Done) return std::nullopt;
    return file;
}

ShellReply AdbHostClient::Shell(const std::string& serial, const std::string& command, std::string_view features) const {
    ShellReply result;
    HostConnection connection(port_, kStreamTimeoutMs, silence_ms_);
    if (!connection.Connected() || !connection.SendRequest("host:transport:" + serial)) return result;
    result.reply = connection.ReceiveStatus();
    if (!result.reply.okay) return result;
    const bool v2 = HasAdbFeature(features, "shell_v2");
    // The older service sends no exit code, so an echoed mark shows that the command ran to its
    // end; after ";" it is printed even if the command fails. A failed send returns an empty
    // result, lest the transport's OKAY pass for the command's.
    if (!connection.SendRequest(v2 ? "shell,v2,raw:" + command : "shell:" + command + "; echo " + kShellEndMark)) return {};
    result.reply = connection.ReceiveStatus();
    if (!result.reply.okay) return result;
    std::string stream = connection.ReceiveToEnd();
    if (!v2) {
        // The mark ends the reply (LF, or CR LF through a pty); what comes before it is the output,
        // which need not end its last line.
        for (const char* end : {"\n", "\r\n"}) {
            const std::string line = std::string(kShellEndMark) + end;
            if (stream.ends_with(line)) {
                stream.resize(stream.size() - line.size());
                result.complete = true;
                break;
            }
        }
        // Without the mark the collected output is still returned, but complete is not set. CR LF
        // inside it is left as it came.
        result.output = std::move(stream);
        return result;
    }
    ShellReply decoded = DecodeShellV2(stream);
    // DecodeShellV2 sees only the stream, so the service's status has to be added here.
    decoded.reply = result.reply;
    return decoded;
}

}  // namespace devicelink
