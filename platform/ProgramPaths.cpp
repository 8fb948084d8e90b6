#include "platform/ProgramPaths.h"

#include <pwd.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <vector>

#include "platform/FileIo.h"
#include "platform/TextCodec.h"

namespace platform {
namespace {

std::mutex& OverrideLock() {
    static std::mutex lock;
    return lock;
}

// Returns the variable itself, not a copy, so a caller must hold OverrideLock while it uses the
// reference.
std::optional<std::string>& DirectoryOverride() {
    static std::optional<std::string> directory;
    return directory;
}

std::string EnvOr(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    return (value && *value) ? std::string(value) : fallback;
}

// An XDG base folder: the variable when it holds an absolute path, else the home folder and
// the default below it.
std::optional<std::string> XdgDirectory(const char* variable, const char* under_home) {
    const char* value = std::getenv(variable);
    if (value && *value == '/') return std::string(value);
    auto home = UserHomeDirectory();
    if (!home) return std::nullopt;
    return *home + under_home;
}

}  // namespace

std::optional<std::string> RunningProgramPath() {
    std::vector<char> buffer(PATH_MAX);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) return std::nullopt;
        // readlink cuts a long path without an error and adds no terminator, so a completely
        // filled buffer may hold a cut path: it is doubled and read again.
        if (static_cast<std::size_t>(length) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(length));
        buffer.resize(buffer.size() * 2);
    }
}

std::optional<std::string> ProgramDirectory() {
    {
        std::lock_guard guard(OverrideLock());
        if (DirectoryOverride()) return DirectoryOverride();
    }
    auto path = RunningProgramPath();
    if (!path) return std::nullopt;
    // Keeps the last '/': "/opt/a/prog" gives "/opt/a/", the form an override must have too.
    return path->substr(0, path->rfind('/') + 1);
}

void OverrideProgramDirectory(const std::string& directory_with_slash) {
    std::lock_guard guard(OverrideLock());
    DirectoryOverride() = directory_with_slash;
}

bool EnsurePrivateDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // An existing entry was accepted above, so it is judged here. lstat does not follow a link, so
    // a link to a folder is refused, and so is mode 0750, as 0750 & 077 leaves 050.
    if (::lstat(path.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

bool IsOwnUnsharedFolder(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    struct statvfs fs {};
    if (::statvfs(path.c_str(), &fs) == 0 && (fs.f_flag & ST_RDONLY)) return false;
    return st.st_uid == ::geteuid() && (st.st_mode & S_IWUSR) && !(st.st_mode & (S_IWGRP | S_IWOTH));
}

std::optional<std::string> UserDataDirectory() { return XdgDirectory("XDG_DATA_HOME", "/.local/share"); }

std::optional<std::string> PrivateTempDirectory(const std::string& name) {
    const std::string base = EnvOr("TMPDIR", "/tmp");
    const std::string stable = base + "/" + name + "-" + std::to_string(::geteuid());
    if (EnsurePrivateDirectory(stable)) return stable;
    std::string fresh = stable + "-XXXXXX";
    // mkdtemp creates the folder with mode 0700 and writes the chosen name over the X's in place,
    // so fresh then holds the real path, a new one on each call.
    if (::mkdtemp(fresh.data()) == nullptr) return std::nullopt;
    return fresh;
}

std::optional<std::string> UserRuntimeDirectory() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (runtime && *runtime == '/' && EnsurePrivateDirectory(runtime)) return std::string(runtime);
    // Not a guessable name in /tmp, which another user could take first: a folder under the
    // user's own cache.
    const auto cache = XdgDirectory("XDG_CACHE_HOME", "/.cache");
    // HOME may hold a relative path and XdgDirectory passes it on, so the result is checked again.
    if (!cache || cache->front() != '/') return std::nullopt;
    // mkdir makes only the last folder of the path, so a missing parent ends in failure.
    if (::mkdir(cache->c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    const std::string fallback = *cache + "/davira-run";
    if (EnsurePrivateDirectory(fallback)) return fallback;
    return std::nullopt;
}

std::optional<std::string> UserHomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home && *home) return std::string(home);
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir) return std::string(entry->pw_dir);
    return std::nullopt;
}

std::optional<std::string> UserConfigDirectory() { return XdgDirectory("XDG_CONFIG_HOME", "/.config"); }

std::optional<std::string> UserDocumentsDirectory() {
    const auto home = UserHomeDirectory();
    if (!home) return std::nullopt;
    // The file's own form: XDG_DOCUMENTS_DIR="$HOME/Documents" (absolute, or under $HOME).
    if (const auto config = UserConfigDirectory())
        if (const auto dirs = ReadWholeFile(*config + "/user-dirs.dirs")) {
            constexpr std::string_view kKey = "XDG_DOCUMENTS_DIR=\"";
            std::string_view text(*dirs);
            while (!text.empty()) {
                std::string_view line = TakeLine(text);
                if (!line.starts_with(kKey)) continue;
                line.remove_prefix(kKey.size());
                const auto quote = line.find('"');
                if (quote == std::string_view::npos) break;
                std::string value(line.substr(0, quote));
                // "$HOME" is five characters, so with home "/home/a" the value "$HOME/Docs"
                // becomes "/home/a" plus "/Docs".
                if (value.starts_with("$HOME/") || value == "$HOME") value = *home + value.substr(5);
                while (value.size() > 1 && value.back() == '/') value.pop_back();
                if (value.starts_with('/') && value != *home) return value;  // the home itself: turned off
                break;
            }
        }
    return *home + "/Documents";
}

}  // namespace platform
