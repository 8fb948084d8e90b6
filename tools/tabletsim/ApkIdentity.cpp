#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/ChildProcess.h"
#include "tools/tabletsim/TabletState.h"

namespace tabletsim {
namespace {

// Runs a tool and returns its standard output, nothing when it fails.
std::optional<std::string> Capture(std::vector<std::string> argv, const std::string& folder) {
    auto pipe = platform::CreatePipe();
    if (!pipe) return std::nullopt;
    platform::SpawnRequest request;
    request.argv = std::move(argv);
    request.stdout_fd = pipe->write.Get();
    request.working_directory = folder;
    auto child = platform::ChildProcess::Spawn(request);
    pipe->write.Reset();
    if (!child) return std::nullopt;
    std::string out;
    char buffer[65536];
    for (ssize_t n; (n = ::read(pipe->read.Get(), buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    child->Wait(platform::kInfinite);
    const auto status = child->WaitStatus();
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
    return out;
}

std::string Quoted(const std::string& text, const std::string& key) {
    const auto at = text.find(key + "='");
    if (at == std::string::npos) return {};
    const auto start = at + key.size() + 2;
    return text.substr(start, text.find('\'', start) - start);
}

}  // namespace

std::optional<ApkIdentity> ReadApkIdentity(const std::string& apk_bytes) {
    char pattern[] = "/tmp/tabletsim-apk-XXXXXX";
    if (!::mkdtemp(pattern)) return std::nullopt;
    const std::string folder = pattern;
    const std::string apk = folder + "/package.apk";
    std::ofstream(apk, std::ios::binary) << apk_bytes;
    std::optional<ApkIdentity> identity;
    if (const auto badging = Capture({"aapt", "dump", "badging", apk}, folder)) {
        ApkIdentity found;
        found.package = Quoted(*badging, "name");
        found.version_code = static_cast<std::uint32_t>(std::strtoul(Quoted(*badging, "versionCode").c_str(), nullptr, 10));
        found.version_name = Quoted(*badging, "versionName");
        found.label = Quoted(*badging, "application: label");
        const std::string icon = Quoted(*badging, "icon");
        if (!icon.empty()) found.icon_png = Capture({"7z", "e", "-so", apk, icon}, folder).value_or("");
        if (!found.package.empty()) identity = found;
    }
    std::filesystem::remove_all(folder);
    return identity;
}

}  // namespace tabletsim
