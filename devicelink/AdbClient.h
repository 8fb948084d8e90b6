#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "devicelink/AdbHost.h"
#include "devicelink/InstallResult.h"
#include "process/Redirector.h"

namespace devicelink {

// Runs adb command lines from the program folder and hands back their output text.
// One command at a time per object; each window owns its own clients.
class CAdbClient : public process::CRedirector {
public:
    static constexpr int kKillServerTimeoutMs = 1000;
    static constexpr int kVersionTimeoutMs = 3000;
    // An install may take long but not forever: a 2 GB package pushed over USB 2.0 at a slow
    // 5 MB/s takes about 7 minutes, and the package manager's checks of a large app some more.
    static constexpr int kInstallTimeoutMs = 15 * 60 * 1000;

    CAdbClient();
    ~CAdbClient() override;

    // Runs adb with the argument text and waits for its output to end, at most timeout_ms
    // (platform::kInfinite: no limit); a child still running then, or when the run was
    // cancelled, is killed. Returns the output collected (the end marker included), or
    // nothing when adb could not be started. Nothing is started while a server of another
    // version answers on the port: the adb client would end it (another program's, which
    // would start it again), so it is left alone until the user lets the suite take over.
    std::optional<std::string> RunCommand(const std::string& arguments, int timeout_ms);
    // Makes sure an adb server of our adb's version answers: one that does (the user's own,
    // an IDE's) is kept with its clients; one that holds the port without answering is ended,
    // and then ours is started. One of another version is left alone (false) unless the user
    // let the suite take the port over: then it is asked to end, once. True when a server is
    // kept or ours could be started.
    bool RestartServer();
    // The version of the server that answers on the port when it is not ours (nothing: none
    // answers, or it is of our version).
    std::optional<int> OtherServerVersion();
    // Lets the next RestartServer of any client end a server of another version, once.
    static void AllowTakeOverOnce();
    // The version of the adb in the program folder ("adb version": 1.0.41 → 41), asked once;
    // nothing when it cannot be run.
    std::optional<int> OwnAdbVersion();
    // "install -r" within the time limit: Installed when the package is on the tablet afterwards.
    InstallResult InstallApk(const std::string& apk_path, int timeout_ms = kInstallTimeoutMs);

    const std::string& AdbPath() const { return adb_path_; }

private:
    // That version, of a server already asked.
    std::optional<int> OtherVersion(const AdbHostClient::ServerCheck& server);
    // Whether the server on the port may not be used by an adb started now: another
    // account's, or of another version (which the adb would end).
    bool ServerRefused();

    std::string adb_path_;
};

// The protocol version in "adb version" output ("Android Debug Bridge version 1.0.41").
std::optional<int> AdbVersionFromOutput(std::string_view output);

}  // namespace devicelink
