#pragma once

#include <memory>
#include <string>

#include "platform/UniqueFd.h"

namespace platform {

// A per-user named mutex in the sense the suite uses it: it exists while any process holds
// it open, and opening it tells whether it existed already. Backed by a lock file in the
// user's runtime folder; the holders' locks vanish with their processes.
class NamedMutex {
public:
    // Nothing when the name is not a plain file name or the runtime folder is unusable.
    static std::unique_ptr<NamedMutex> Create(const std::string& name, bool* already_existed);
    // Whether a process holds it now. Holds nothing itself, so a process creating it at the
    // same moment never takes this probe for another holder.
    static bool IsHeld(const std::string& name);

private:
    explicit NamedMutex(UniqueFd fd) : fd_(std::move(fd)) {}
    UniqueFd fd_;
};

// True when the runtime-folder file name is safe: letters, digits, '-', '_', '.', no leading dot.
bool IsPlainName(const std::string& name);

}  // namespace platform
