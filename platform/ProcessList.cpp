#include "platform/ProcessList.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

// Debian 12's header lacks C++ linkage guards.
extern "C" {
#include <sys/pidfd.h>
}

#include <cstdlib>
#include <memory>

#include "platform/FileIo.h"
#include "platform/UniqueFd.h"

namespace platform {
namespace {

bool IsZombie(const std::string& proc_dir) {
    const auto stat = ReadWholeFile(proc_dir + "/stat");
    if (!stat) return true;
    const auto close = stat->rfind(')');
    return close == std::string::npos || close + 2 >= stat->size() || (*stat)[close + 2] == 'Z';
}

std::string ExecutableName(const std::string& proc_dir) {
    char target[4096];
    const ssize_t length = ::readlink((proc_dir + "/exe").c_str(), target, sizeof target);
    if (length > 0) {
        std::string path(target, static_cast<std::size_t>(length));
        constexpr std::string_view kDeleted = " (deleted)";
        if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
        return path.substr(path.rfind('/') + 1);
    }
    // Kernel threads and processes we may not inspect fully still have a short name.
    std::string comm = ReadWholeFile(proc_dir + "/comm").value_or("");
    while (!comm.empty() && comm.back() == '\n') comm.pop_back();
    return comm;
}

// The parent's pid: the field after the state in /proc/<pid>/stat (the name before may hold
// blanks and parentheses, so it is read from the last ')').
pid_t ParentOf(const std::string& proc_dir) {
    const auto stat = ReadWholeFile(proc_dir + "/stat");
    if (!stat) return 0;
    const auto close = stat->rfind(')');
    if (close == std::string::npos || close + 4 >= stat->size()) return 0;
    return static_cast<pid_t>(std::strtol(stat->c_str() + close + 4, nullptr, 10));
}

bool IsOwnLivingProcess(const std::string& proc_dir) {
    struct stat st {};
    return ::stat(proc_dir.c_str(), &st) == 0 && st.st_uid == ::geteuid() && !IsZombie(proc_dir);
}

}  // namespace

std::vector<ProcessEntry> ListOwnProcesses() {
    std::vector<ProcessEntry> processes;
    std::unique_ptr<DIR, int (*)(DIR*)> proc(::opendir("/proc"), ::closedir);
    if (!proc) return processes;
    while (const dirent* entry = ::readdir(proc.get())) {
        char* end = nullptr;
        const long pid = std::strtol(entry->d_name, &end, 10);
        if (pid <= 0 || *end != '\0') continue;
        const std::string dir = std::string("/proc/") + entry->d_name;
        if (!IsOwnLivingProcess(dir)) continue;
        processes.push_back({static_cast<pid_t>(pid), ExecutableName(dir), ParentOf(dir)});
    }
    return processes;
}

bool KillProcess(const ProcessEntry& process) {
    if (process.pid <= 0) return false;
    // The pidfd pins the process: once it is open, the check below and the signal both
    // concern the same process, whatever happens to the number meanwhile.
    UniqueFd pidfd(static_cast<int>(::pidfd_open(process.pid, 0)));
    if (!pidfd.Valid()) return false;
    const std::string dir = "/proc/" + std::to_string(process.pid);
    if (!IsOwnLivingProcess(dir) || ExecutableName(dir) != process.name) return false;
    return ::pidfd_send_signal(pidfd.Get(), SIGKILL, nullptr, 0) == 0;
}

uid_t CurrentUserId() { return ::geteuid(); }

}  // namespace platform
