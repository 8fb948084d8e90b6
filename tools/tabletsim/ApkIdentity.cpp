/*
 * Finds an APK's package name, version, label and icon by running aapt and 7z on a temporary copy.
 * ReadApkIdentity writes the bytes to a new folder, picks the values out of aapt's badging text
 * and has 7z unpack the icon named there. Both tools run through Capture, which returns nothing
 * unless the tool exits with 0.
 */
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "apkinspect/BadgingOutput.h"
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
    // The parent's copy of the write end must be closed, or the read loop would never see the end
    // of the output.
    pipe->write.Reset();
    if (!child) return std::nullopt;
    std::string out;
    char buffer[65536];
    // Read to the end before waiting: a tool that fills the pipe blocks until someone reads it.
    for (ssize_t n; (n = ::read(pipe->read.Get(), buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<std::size_t>(n));
    child->Wait(platform::kInfinite);
    const auto status = child->WaitStatus();
    if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) return std::nullopt;
    return out;
}

// aapt leaves an apostrophe inside a value as it is (label='It's Time'): read as the PC side does.
std::string Badging(const std::string& text, std::string_view line_prefix, std::string_view key) {
    return apkinspect::FindBadgingValue(text, line_prefix, key).value_or("");
}

}  // namespace

std::optional<ApkIdentity> ReadApkIdentity(const std::string& apk_bytes) {
    // A writable array, because mkdtemp puts the real name in place of the X's.
    char pattern[] = "/tmp/tabletsim-apk-XXXXXX";
    if (!::mkdtemp(pattern)) return std::nullopt;
    const std::string folder = pattern;
    const std::string apk = folder + "/package.apk";
    // The temporary stream closes at the end of this statement, so the file is complete before
    // aapt opens it.
    std::ofstream(apk, std::ios::binary) << apk_bytes;
    std::optional<ApkIdentity> identity;
    if (const auto badging = Capture({"aapt", "dump", "badging", apk}, folder)) {
        ApkIdentity found;
        found.package = Badging(*badging, "package:", "name=");
        found.version_code = static_cast<std::uint32_t>(apkinspect::VersionCodeOf(Badging(*badging, "package:", "versionCode=")));
        found.version_name = Badging(*badging, "package:", "versionName=");
        found.label = Badging(*badging, "application:", "label=");
        const std::string icon = Badging(*badging, "application:", "icon=");
        // An icon that cannot be unpacked is left empty; only a missing package name discards the
        // identity.
        if (!icon.empty()) found.icon_png = Capture({"7z", "e", "-so", apk, icon}, folder).value_or("");
        if (!found.package.empty()) identity = found;
    }
    std::filesystem::remove_all(folder);
    return identity;
}

}  // namespace tabletsim
