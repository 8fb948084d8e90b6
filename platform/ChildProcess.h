#pragma once

#include <sys/types.h>

#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/UniqueFd.h"
#include "platform/Waitable.h"

namespace platform {

struct PipeEnds {
    UniqueFd read;
    UniqueFd write;
};

// An anonymous pipe; both ends close on exec unless handed to a child explicitly.
std::optional<PipeEnds> CreatePipe();
// Bytes ready to read without blocking (0 on error).
std::size_t BytesWaiting(int fd);
// True when every write end of the pipe is closed.
bool IsHungUp(int fd);
// The null device, open for reading and writing: a child's input that gives nothing, an output
// that keeps nothing. Invalid on failure.
UniqueFd OpenNullDevice();
// This process's id, as children and other programs are told it.
pid_t CurrentProcessId();

// For a helper program whose parent watches it: the helper is killed when that parent ends,
// however it ends. False when the parent is not `expected_parent` (started by another, or the
// parent went already).
bool EndWithParent(pid_t expected_parent);
// Keeps the standard output for the helper's own replies (returned) and points standard output
// at standard error, so whatever else writes to it cannot mix into them. Invalid on failure.
UniqueFd TakeStandardOutput();

struct SpawnRequest {
    std::vector<std::string> argv;       // argv[0] is the program: a path, or a name looked up in PATH
    std::string working_directory;       // empty: the caller's
    int stdin_fd = -1;                   // -1: the caller's own standard handle
    int stdout_fd = -1;
    int stderr_fd = -1;
    bool own_session = false;            // detached from the caller's terminal and its signals
    int program_fd = -1;                 // >= 0: the program is this open file (argv[0] only names it),
                                         // so what runs is what was checked, whatever the path holds now
};

// A started child process. It is signalled (as a Waitable) once it has ended. A child whose
// object goes away before it ended is reaped later, so no zombie is left behind.
// Any thread may wait on, query or terminate it.
class ChildProcess final : public Waitable {
public:
    // Starts the program directly (never through a shell). Nothing when it cannot be started;
    // error receives the errno value then.
    static std::unique_ptr<ChildProcess> Spawn(const SpawnRequest& request, int* error = nullptr);
    ~ChildProcess() override;

    pid_t Pid() const { return pid_; }
    bool HasEnded();
    // Waits for the end at most timeout_ms (kInfinite: no limit); true when it has ended.
    bool Wait(int timeout_ms);
    // Kills the child (if it still runs). A Linux process cannot be given an exit code from
    // outside: it ends by SIGKILL.
    bool Terminate();
    // Kills the child's whole process group (a child started in its own session leads one, and
    // whatever it started stays in it), then the child itself.
    void TerminateGroup();
    // Asks the child to end (SIGTERM), if it still runs; it may take its time, or refuse.
    void AskToEnd();
    // The wait status (as waitpid reports it) once ended.
    std::optional<int> WaitStatus();
    // The exit code of a child that ended by itself; nothing while it runs or when it was killed.
    std::optional<int> ExitCode();
    int WaitFd() const override { return pidfd_.Get(); }

private:
    ChildProcess(pid_t pid, UniqueFd pidfd) : pid_(pid), pidfd_(std::move(pidfd)) {}
    bool Reap();

    pid_t pid_;
    UniqueFd pidfd_;
    std::mutex status_lock_;
    std::optional<int> status_;
};

}  // namespace platform
