#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/UniqueFd.h"

namespace devicelink {

// The port of the adb server this process talks to: ANDROID_ADB_SERVER_PORT, else 5037.
int AdbServerPort();

// The answer of one host request: the server's OKAY (with its text, when the request has one)
// or FAIL with its reason ("device unauthorized. …"). Nothing came: `answered` is false.
struct HostReply {
    bool answered = false;
    bool okay = false;
    std::string text;
};

// A shell command's output as the device gave it, and its exit code when the device carries
// one (shell protocol v2; -1 on a legacy shell). Complete only when the reply came to its end:
// the shell protocol's exit packet, or on a legacy shell the end mark echoed after the command;
// anything else was cut (a link that broke, a deadline) and is not the whole output.
struct ShellReply {
    HostReply reply;
    std::string output;
    std::string errors;  // v2 only: a legacy shell mixes them into the output
    int exit_code = -1;
    bool complete = false;
};

// What the sync protocol's STAT says of a path: its mode (0 for no such file), size and time.
struct SyncStat {
    std::uint32_t mode = 0, size = 0, time = 0;
};

// A client of the adb server's host protocol over its socket: every request is one connection,
// a 4-hex-digit length and the request, answered by OKAY or FAIL. Questions the suite asks
// (version, devices, state, features, forwards, shell commands) cost one socket round trip
// instead of an adb process. A host question is bounded by the client's time limit as a whole;
// what the tablet streams (shell output, exec, sync) by the silence it may keep between two
// pieces (the package manager of a large tablet answers after seconds) and by an overall bound.
class AdbHostClient {
public:
    static constexpr int kRequestTimeoutMs = 5000;
    static constexpr int kSilenceMs = 15000;
    static constexpr int kStreamTimeoutMs = 120000;
    // What a shell or exec reply may hold unless the caller says more.
    static constexpr std::size_t kMaxReplyBytes = 16u << 20;

    explicit AdbHostClient(int port = AdbServerPort(), int timeout_ms = kRequestTimeoutMs, int silence_ms = kSilenceMs)
        : port_(port), timeout_ms_(timeout_ms), silence_ms_(silence_ms) {}

    // "host:version": the server's protocol version (adb 29 answers 41).
    std::optional<int> ServerVersion() const;
    // The same on one connection, telling also whether something listens on the port and
    // whether it is another account's (then not asked).
    struct ServerCheck {
        bool listening = false, foreign = false;
        std::optional<int> version;
    };
    ServerCheck CheckServer() const;
    // A host request whose OKAY carries a length-prefixed text ("host:devices",
    // "host-serial:<serial>:features", "host-serial:<serial>:get-state").
    HostReply Query(const std::string& request) const;
    // A host request answered by OKAY alone ("host:kill").
    HostReply Command(const std::string& request) const;
    // "host:forward:<local>;<remote>" for the one tablet the server has: the server's OKAY for
    // taking the tablet, then its OKAY or FAIL for the forward itself.
    HostReply Forward(const std::string& local, const std::string& remote) const;
    // Runs a shell command on the tablet with this serial: shell protocol v2 when the device
    // advertises it, else the legacy shell. `features` as "host-serial:…:features" gave them.
    ShellReply Shell(const std::string& serial, const std::string& command, std::string_view features) const;
    // Runs a command through "exec:" (binary output as it is, no exit code): for devices that
    // advertise shell_v2 or cmd (Android 7+). The output (at most `max_bytes`), or nothing
    // without an answer.
    std::optional<std::string> Exec(const std::string& serial, const std::string& command, std::size_t max_bytes = kMaxReplyBytes) const;
    // A connection to the tablet switched to the sync protocol ("sync:"), for a SyncSession;
    // invalid when the server or the tablet refused it.
    platform::UniqueFd OpenSync(const std::string& serial) const;
    // The size and modification time of each file, asked over the sync protocol's STAT on one
    // connection (every Android answers it, whatever its shell has). A path the tablet has no
    // file at is left out; nothing when the tablet did not answer every one.
    std::optional<std::map<std::string, SyncStat>> StatFiles(const std::string& serial, const std::vector<std::string>& paths) const;
    // A whole file of the tablet over the sync protocol's RECV (binary-safe on every Android);
    // nothing when it is missing, longer than `max_bytes` or the reply broke off.
    std::optional<std::string> PullFile(const std::string& serial, const std::string& path, std::size_t max_bytes) const;

    // What a legacy shell echoes after the command, so that a cut reply is told from a whole one.
    static constexpr const char* kShellEndMark = "--davira-shell-end--";

private:
    int port_;
    int timeout_ms_;
    int silence_ms_;
};

// True when a feature list ("shell_v2,cmd,stat_v2") holds this feature.
bool HasAdbFeature(std::string_view features, std::string_view feature);

// A legacy shell's output with the pty's CR LF line ends back to LF (a CR of the text itself
// stays).
std::string WithoutPtyLineEnds(std::string_view output);

// The output and exit code of a shell protocol v2 stream (packets of id, little-endian length,
// data: 1 stdout, 2 stderr, 3 exit). A cut packet ends the stream.
ShellReply DecodeShellV2(std::string_view stream);

}  // namespace devicelink
