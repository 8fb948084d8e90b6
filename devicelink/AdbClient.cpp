#include "devicelink/AdbClient.h"

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <thread>

#include "common/AppValues.h"
#include "common/ProcessHelpers.h"
#include "devicelink/AdbHost.h"
#include "devicelink/AdbServerOwner.h"
#include "platform/ChildProcess.h"
#include "platform/CommandLine.h"
#include "platform/Diagnostics.h"
#include "platform/FileIo.h"
#include "platform/LoopbackSocket.h"
#include "platform/ProcessList.h"
#include "platform/TextCodec.h"

namespace devicelink {

CAdbClient::CAdbClient() : adb_path_(common::App().ExeDir + "adb") {}

CAdbClient::~CAdbClient() { Stop(); }

std::optional<std::string> CAdbClient::RunCommand(const std::string& arguments, int timeout_ms) {
    // "adb version" talks to no server; anything else would end one of another version.
    if (arguments == "version" ? AdbServerIsForeign(AdbServerPort()) : ServerRefused()) return std::nullopt;
    const std::string command_line = platform::QuoteProgram(adb_path_) + " " + arguments;
    auto output = RunToEnd(command_line, timeout_ms);
    if (!output) platform::OutputDebugString("Run Adb Command: \n" + command_line + "\rFailed\n");
    return output;
}

namespace {

// Ends the adb server process that serves this port but does not answer on it ("adb -L
// tcp:PORT fork-server server …"), nothing else, and waits (a little) until its port is free:
// a server started while the old listener still takes connections would be reset by it and give up.
void EndSilentServer(int port) {
    const std::string listen = "tcp:" + std::to_string(port) + std::string(1, '\0');
    bool ended = false;
    for (const auto& process : platform::ListOwnProcesses()) {
        if (!common::IsAdbProcessName(process.name)) continue;
        const auto line = platform::ReadWholeFile("/proc/" + std::to_string(process.pid) + "/cmdline");
        if (!line || line->find(std::string("fork-server") + '\0') == std::string::npos || line->find(listen) == std::string::npos) continue;
        platform::OutputDebugString("adb server on port " + std::to_string(port) + " does not answer: ended\n");
        platform::KillProcess(process);
        ended = true;
    }
    constexpr int kPortFreeWaitMs = 3000, kPortLookMs = 20;
    for (int waited = 0; ended && waited < kPortFreeWaitMs && platform::ConnectToLoopback(port, kPortLookMs).Valid(); waited += kPortLookMs)
        std::this_thread::sleep_for(std::chrono::milliseconds(kPortLookMs));
}

std::mutex version_lock;
std::map<std::string, int> known_versions;  // adb path → its version
std::atomic<bool> take_over_allowed{false};

}  // namespace

std::optional<int> AdbVersionFromOutput(std::string_view output) {
    constexpr std::string_view kMarker = "Android Debug Bridge version 1.0.";
    const auto at = output.find(kMarker);
    if (at == std::string_view::npos) return std::nullopt;
    int version = 0;
    std::size_t digits = 0;
    // Six digits at most keep the number within int; "1.0.41" gives 41, and a marker without
    // digits after it gives nothing.
    for (std::size_t i = at + kMarker.size(); i < output.size() && output[i] >= '0' && output[i] <= '9' && digits < 6; ++i, ++digits)
        version = version * 10 + (output[i] - '0');
    if (digits == 0) return std::nullopt;
    return version;
}

std::optional<int> CAdbClient::OwnAdbVersion() {
    {
        // The lock covers the lookup but not the adb run below, so a slow adb does not hold up
        // other clients. Two threads may then both ask, and the later answer is stored over the
        // earlier one.
        std::lock_guard guard(version_lock);
        if (const auto it = known_versions.find(adb_path_); it != known_versions.end()) return it->second;
    }
    const auto output = RunCommand("version", kVersionTimeoutMs);
    const auto version = output ? AdbVersionFromOutput(*output) : std::nullopt;
    // A failed run is not remembered, so the next call asks again.
    if (version) {
        std::lock_guard guard(version_lock);
        known_versions[adb_path_] = *version;
    }
    return version;
}

std::optional<int> CAdbClient::OtherServerVersion() { return OtherVersion(AdbHostClient(AdbServerPort(), kKillServerTimeoutMs).CheckServer()); }

std::optional<int> CAdbClient::OtherVersion(const AdbHostClient::ServerCheck& server) {
    if (!server.version) return std::nullopt;
    const auto own = OwnAdbVersion();
    if (!own || *server.version == *own) return std::nullopt;
    return server.version;
}

bool CAdbClient::ServerRefused() {
    // One connection tells whether the server is ours and its version. Where none took it, the
    // listeners are looked at: the adb started may reach one on another loopback address.
    const auto server = AdbHostClient(AdbServerPort(), kKillServerTimeoutMs).CheckServer();
    if (!server.listening) return AdbServerIsForeign(AdbServerPort());
    if (server.foreign) return true;
    if (!OtherVersion(server)) return false;
    platform::OutputDebugString("adb not run: a server of another version holds the port\n");
    return true;
}

void CAdbClient::AllowTakeOverOnce() { take_over_allowed = true; }

bool CAdbClient::RestartServer() {
    if (AdbServerIsForeign(AdbServerPort())) return false;
    const AdbHostClient host(AdbServerPort(), kKillServerTimeoutMs);
    const auto running = host.ServerVersion();
    const auto own = running ? OwnAdbVersion() : std::nullopt;
    // A server that answers is kept when it is of our version, or when ours cannot say its own.
    if (running && (!own || running == own)) return true;
    if (running && !take_over_allowed.exchange(false)) return false;
    if (running) {
        platform::OutputDebugString("adb server of version " + std::to_string(*running) + " replaced\n");
        host.Command("host:kill");
    } else {
        EndSilentServer(AdbServerPort());
    }
    platform::SpawnRequest request;
    request.argv = {adb_path_, "start-server"};
    request.working_directory = common::App().ExeDir;
    request.own_session = true;
    return platform::ChildProcess::Spawn(request) != nullptr;
}

InstallResult CAdbClient::InstallApk(const std::string& apk_path, int timeout_ms) {
    const auto output = RunCommand("install -r " + platform::QuoteArgument(apk_path), timeout_ms);
    return output ? InstallResultOf(*output) : InstallResult{};
}

}  // namespace devicelink
