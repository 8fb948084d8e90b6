#pragma once

#include <functional>

namespace platform {

// Runs `work` in a child process and waits for it as the subreaper of everything it starts:
// a process that leaves the work's session or process group (setsid, a daemon's double fork)
// is still this process's descendant. When the work ends, or this process is asked to end
// (SIGTERM), every descendant is ended with SIGKILL and reaped; then the work's exit code is
// returned (128 + the signal when it was killed, 143 when asked to end). Call it while the
// process has one thread.
int RunSupervised(const std::function<int()>& work);

// Ends every descendant of this process (SIGKILL) and reaps those that become its children,
// round after round until none is left.
void EndAllDescendants();

}  // namespace platform
