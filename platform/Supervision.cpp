/*
 * Forks a worker to run the given work while the calling process stays behind as subreaper and
 * waits on signals. RunSupervised blocks SIGTERM and SIGCHLD before the fork and then takes them
 * one at a time with sigwaitinfo. Both ways out of that loop pass through EndAllDescendants, which
 * lists the processes afresh each round, so one started during a round is caught in the next.
 */
#include "platform/Supervision.h"

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <set>
#include <thread>

#include "platform/ProcessList.h"

namespace platform {
namespace {

constexpr int kMostRounds = 200;
constexpr auto kRoundPause = std::chrono::milliseconds(5);

void ReapChildren() {
    int status = 0;
    while (::waitpid(-1, &status, WNOHANG) > 0) {
    }
}

// A normal exit keeps its code; death by signal 9 gives 128 + 9 = 137.
int ExitCodeOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0); }

}  // namespace

void EndAllDescendants() {
    const pid_t self = ::getpid();
    for (int round = 0; round < kMostRounds; ++round) {
        const auto processes = ListOwnProcesses();
        std::set<pid_t> ours{self};
        // Parents come before their children in no particular order: grow the set until it holds.
        for (bool grew = true; grew;) {
            grew = false;
            for (const auto& process : processes)
                if (ours.count(process.parent) && ours.insert(process.pid).second) grew = true;
        }
        // Self only seeds the search: left in, it would be killed with the rest, and the set would
        // never be empty.
        ours.erase(self);
        if (ours.empty()) return;
        for (const auto& process : processes)
            if (ours.count(process.pid)) KillProcess(process);
        ReapChildren();
        std::this_thread::sleep_for(kRoundPause);
        // The pause lets killed processes finish dying; reaping again keeps them out of the next
        // listing.
        ReapChildren();
    }
}

int RunSupervised(const std::function<int()>& work) {
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
    // Blocked before the fork, so that the SIGCHLD of a worker that ends at once stays pending for
    // sigwaitinfo.
    sigset_t watched, before;
    sigemptyset(&watched);
    sigaddset(&watched, SIGTERM);
    sigaddset(&watched, SIGCHLD);
    ::sigprocmask(SIG_BLOCK, &watched, &before);
    const pid_t supervisor = ::getpid();
    const pid_t worker = ::fork();
    if (worker < 0) return 1;
    if (worker == 0) {
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        // Never outlives its supervisor.
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != supervisor) ::_exit(1);
        const int code = work();
        std::fflush(nullptr);  // what the work printed is not lost with _exit
        ::_exit(code);
    }
    for (;;) {
        siginfo_t info{};
        if (::sigwaitinfo(&watched, &info) < 0) continue;
        if (info.si_signo == SIGTERM) {
            EndAllDescendants();
            return 128 + SIGTERM;
        }
        // A child ended: the work, or something it left behind that came to this subreaper.
        int status = 0;
        // Pending SIGCHLDs merge into one, so a single signal may stand for several ended
        // children.
        for (pid_t ended; (ended = ::waitpid(-1, &status, WNOHANG)) > 0;) {
            if (ended != worker) continue;
            EndAllDescendants();
            return ExitCodeOf(status);
        }
    }
}

}  // namespace platform
