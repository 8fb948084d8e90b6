#pragma once

#include <functional>
#include <string_view>
#include <vector>

#include "platform/ChildProcess.h"

namespace platform {

// One read end of a child's output; `take` gets each piece as it arrives and returns false to
// give up on the child (its output makes no sense).
struct PumpedPipe {
    int fd;
    std::function<bool(std::string_view)> take;
};

enum class PumpEnd { kChildEnded, kTimedOut, kStopped, kRefused };

// Reads the pipes while the child runs, so a talkative child never blocks, until the child has
// ended (what its pipes hold then is read too: a process it started may keep them open for
// ever), `timeout_ms` passed (kInfinite: no limit), `stop` was set, or a `take` refused. The
// child is left as it is: the caller kills it when it wants it gone.
PumpEnd PumpChildPipes(ChildProcess& child, const std::vector<PumpedPipe>& pipes, int timeout_ms, Waitable* stop = nullptr);

}  // namespace platform
