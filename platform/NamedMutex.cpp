/*
 * Turns a lock file into a mark that a name is in use, by locking single bytes of it. Create takes
 * the guard byte, looks for other holders, takes its own shared lock and lets the guard go, in
 * that order; without the guard two creators could each find nobody. IsHeld only looks.
 */
#include "platform/NamedMutex.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/ProgramPaths.h"

namespace platform {
namespace {

// Byte 0 serialises openers; every holder keeps a shared lock on byte 1.
constexpr off_t kGuardByte = 0;
constexpr off_t kHolderByte = 1;

bool Lock(int fd, short type, off_t byte, int command) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = byte;
    lock.l_len = 1;
    while (::fcntl(fd, command, &lock) != 0)
        if (errno != EINTR) return false;
    return true;
}

// Asks whether a write lock on the holder byte would be refused; a shared lock held through
// another open of the file refuses it. Locks of this descriptor's own open do not count, while a
// second Create in one process still sees the first.
bool OthersHold(int fd) {
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = kHolderByte;
    probe.l_len = 1;
    if (::fcntl(fd, F_OFD_GETLK, &probe) != 0) return false;
    return probe.l_type != F_UNLCK;
}

}  // namespace

bool IsPlainName(const std::string& name) {
    if (name.empty() || name.front() == '.') return false;
    for (const char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.'))
            return false;
    return true;
}

std::unique_ptr<NamedMutex> NamedMutex::Create(const std::string& name, bool* already_existed) {
    const auto runtime = UserRuntimeDirectory();
    if (!runtime || !IsPlainName(name)) return nullptr;
    const std::string path = *runtime + "/" + name + ".mutex";
    // Opened for writing too, since a write lock on the guard byte needs a writable descriptor.
    UniqueFd fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
    if (!fd.Valid()) return nullptr;
    if (!Lock(fd.Get(), F_WRLCK, kGuardByte, F_OFD_SETLKW)) return nullptr;
    const bool existed = OthersHold(fd.Get());
    const bool held = Lock(fd.Get(), F_RDLCK, kHolderByte, F_OFD_SETLK);
    Lock(fd.Get(), F_UNLCK, kGuardByte, F_OFD_SETLK);
    if (!held) return nullptr;
    if (already_existed) *already_existed = existed;
    return std::unique_ptr<NamedMutex>(new NamedMutex(std::move(fd)));
}

bool NamedMutex::IsHeld(const std::string& name) {
    const auto runtime = UserRuntimeDirectory();
    if (!runtime || !IsPlainName(name)) return false;
    const std::string path = *runtime + "/" + name + ".mutex";
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    return fd.Valid() && OthersHold(fd.Get());
}

}  // namespace platform
