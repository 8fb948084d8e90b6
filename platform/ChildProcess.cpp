#include "platform/ChildProcess.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

// Debian 12's header lacks C++ linkage guards.
extern "C" {
#include <sys/pidfd.h>
}

#include <cerrno>
#include <mutex>

extern char** environ;

namespace platform {
namespace {

// Children whose objects were released while they still ran; reaped at the next spawn or
// release, whichever comes first.
std::mutex& OrphanLock() {
    static std::mutex lock;
    return lock;
}

std::vector<pid_t>& Orphans() {
    static std::vector<pid_t> orphans;
    return orphans;
}

void ReapOrphans() {
    std::lock_guard guard(OrphanLock());
    auto& orphans = Orphans();
    // waitpid gives 0 for a child that still runs, so it stays listed. ECHILD means nothing is
    // left to collect, and the pid is dropped instead of being tried forever.
    std::erase_if(orphans, [](pid_t pid) {
        int status = 0;
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        return done == pid || (done < 0 && errno == ECHILD);
    });
}

constexpr int kProgramFd = 3;

// Owns both spawn structures for one Spawn call. A copy would destroy the same contents twice,
// hence no copying.
class SpawnSetup {
public:
    SpawnSetup() {
        ::posix_spawn_file_actions_init(&actions_);
        ::posix_spawnattr_init(&attributes_);
    }
    ~SpawnSetup() {
        ::posix_spawn_file_actions_destroy(&actions_);
        ::posix_spawnattr_destroy(&attributes_);
    }
    SpawnSetup(const SpawnSetup&) = delete;
    SpawnSetup& operator=(const SpawnSetup&) = delete;

    // Gives 0 or the first error number, which these calls return instead of setting errno. The
    // child carries out the file actions in the order they are added, so the descriptors are in
    // place before the others are closed.
    int Prepare(const SpawnRequest& request) {
        const int standard[3] = {request.stdin_fd, request.stdout_fd, request.stderr_fd};
        for (int target = 0; target < 3; ++target) {
            if (standard[target] < 0) continue;
            if (const int rc = ::posix_spawn_file_actions_adddup2(&actions_, standard[target], target)) return rc;
        }
        int first_closed = 3;
        if (request.program_fd >= 0) {
            // Kept open (not close-on-exec) as fd 3: a script's interpreter opens it by name.
            if (const int rc = ::posix_spawn_file_actions_adddup2(&actions_, request.program_fd, kProgramFd)) return rc;
            first_closed = kProgramFd + 1;
        }
        // Closes everything from 3 up, or from 4 when fd 3 holds the program.
        if (const int rc = ::posix_spawn_file_actions_addclosefrom_np(&actions_, first_closed)) return rc;
        // The child changes directory before the exec, so a relative program path with a slash is
        // looked up from the new directory.
        if (!request.working_directory.empty())
            if (const int rc = ::posix_spawn_file_actions_addchdir_np(&actions_, request.working_directory.c_str())) return rc;

        // The child starts with default signal handling and an empty mask, whatever we ignore.
        sigset_t all, none;
        sigfillset(&all);
        sigemptyset(&none);
        ::posix_spawnattr_setsigdefault(&attributes_, &all);
        ::posix_spawnattr_setsigmask(&attributes_, &none);
        // The two signal sets take effect only with these flags.
        short flags = POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK;
        if (request.own_session) flags |= POSIX_SPAWN_SETSID;
        return ::posix_spawnattr_setflags(&attributes_, flags);
    }

    const posix_spawn_file_actions_t* Actions() const { return &actions_; }
    const posix_spawnattr_t* Attributes() const { return &attributes_; }

private:
    posix_spawn_file_actions_t actions_;
    posix_spawnattr_t attributes_;
};

}  // namespace

std::optional<PipeEnds> CreatePipe() {
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0) return std::nullopt;
    return PipeEnds{UniqueFd(ends[0]), UniqueFd(ends[1])};
}

std::size_t BytesWaiting(int fd) {
    int count = 0;
    if (::ioctl(fd, FIONREAD, &count) != 0 || count < 0) return 0;
    return static_cast<std::size_t>(count);
}

// Polls without blocking. Unread bytes keep the result false after the writers have gone, so the
// reader can drain the pipe first.
bool IsHungUp(int fd) {
    pollfd entry{fd, POLLIN, 0};
    return ::poll(&entry, 1, 0) == 1 && (entry.revents & (POLLHUP | POLLERR)) != 0 && BytesWaiting(fd) == 0;
}

std::unique_ptr<ChildProcess> ChildProcess::Spawn(const SpawnRequest& request, int* error) {
    ReapOrphans();
    int failure = EINVAL;
    if (!request.argv.empty()) {
        SpawnSetup setup;
        failure = setup.Prepare(request);
        if (failure == 0) {
            std::vector<char*> argv;
            for (const auto& arg : request.argv) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            // Only a bare name such as "ls" is searched in PATH; "./ls" is taken as a path. With
            // program_fd the /proc/self path is resolved in the child, where fd 3 is already the
            // program.
            const auto spawn = request.argv[0].find('/') == std::string::npos && request.program_fd < 0 ? ::posix_spawnp : ::posix_spawn;
            const std::string program = request.program_fd < 0 ? request.argv[0] : "/proc/self/fd/" + std::to_string(kProgramFd);
            pid_t pid = 0;
            failure = spawn(&pid, program.c_str(), setup.Actions(), setup.Attributes(), argv.data(), environ);
            if (failure == 0) {
                // The child has not been waited for yet, so its pid cannot have been reused. If no
                // pidfd can be had, the child is killed and collected and Spawn fails with that
                // errno.
                UniqueFd pidfd(::pidfd_open(pid, 0));
                if (pidfd.Valid()) return std::unique_ptr<ChildProcess>(new ChildProcess(pid, std::move(pidfd)));
                failure = errno;
                ::kill(pid, SIGKILL);
                ::waitpid(pid, nullptr, 0);
            }
        }
    }
    if (error) *error = failure;
    return nullptr;
}

ChildProcess::~ChildProcess() {
    // The inner block gives up the orphan lock before ReapOrphans takes it again; the mutex is not
    // recursive.
    if (!Reap()) {
        std::lock_guard guard(OrphanLock());
        Orphans().push_back(pid_);
    }
    ReapOrphans();
}

// Never blocks. The status is kept because a collected pid may be reused, so waitpid must not be
// called for it again.
bool ChildProcess::Reap() {
    std::lock_guard guard(status_lock_);
    if (status_) return true;
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
    status_ = status;
    return true;
}

bool ChildProcess::HasEnded() { return Reap(); }

// The wait runs without holding status_lock_, so other threads can still query or terminate the
// child.
bool ChildProcess::Wait(int timeout_ms) { return Reap() || (WaitFor(*this, timeout_ms) && Reap()); }

// The pidfd stands for this very process even if its number is reused. True means the signal was
// sent, not that the child is already gone.
bool ChildProcess::Terminate() {
    if (Reap()) return false;
    return ::pidfd_send_signal(pidfd_.Get(), SIGKILL, nullptr, 0) == 0;
}

void ChildProcess::AskToEnd() {
    // Only while unreaped: the pid cannot name another process yet.
    if (!Reap()) ::kill(pid_, SIGTERM);
}

void ChildProcess::TerminateGroup() {
    // Only while the child is unreaped: its pid cannot have been reused for another group yet.
    if (!Reap()) ::kill(-pid_, SIGKILL);
    Terminate();
}

std::optional<int> ChildProcess::WaitStatus() {
    Reap();
    std::lock_guard guard(status_lock_);
    return status_;
}

std::optional<int> ChildProcess::ExitCode() {
    const auto status = WaitStatus();
    if (!status || !WIFEXITED(*status)) return std::nullopt;
    return WEXITSTATUS(*status);
}

UniqueFd OpenNullDevice() { return UniqueFd(::open("/dev/null", O_RDWR | O_CLOEXEC)); }

pid_t CurrentProcessId() { return ::getpid(); }

bool EndWithParent(pid_t expected_parent) { return ::prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && ::getppid() == expected_parent; }

UniqueFd TakeStandardOutput() {
    UniqueFd replies(::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0));
    if (!replies.Valid() || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return {};
    return replies;
}

}  // namespace platform
