#include "platform/FileIo.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>

#include "platform/UniqueFd.h"

namespace platform {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

namespace {

// umask() can only be read by changing it, which races with other threads; the kernel
// reports it in the status file instead.
mode_t ModeForNewFile() {
    mode_t mask = 022;
    if (const auto status = ReadWholeFile("/proc/self/status")) {
        const auto at = status->find("Umask:");
        if (at != std::string::npos) mask = static_cast<mode_t>(std::strtoul(status->c_str() + at + 6, nullptr, 8));
    }
    return 0666 & ~mask;
}

// What is left to read of an open file, to its end.
std::optional<std::string> ReadToEnd(const UniqueFd& fd) {
    struct stat st {};
    std::string data;
    // One read of the known size (one byte more to see the end without growing); files that
    // grow or have no size (/proc) are read to the end, the buffer doubling from a page (most
    // /proc files are a line or two, and the process list reads hundreds of them).
    if (::fstat(fd.Get(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) data.resize(static_cast<std::size_t>(st.st_size) + 1);
    std::size_t filled = 0;
    for (;;) {
        if (filled == data.size()) data.resize(std::max<std::size_t>(4096, filled * 2));
        const ssize_t got = ::read(fd.Get(), data.data() + filled, data.size() - filled);
        if (got < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    data.resize(filled);
    return data;
}

}  // namespace

std::optional<std::string> ReadWholeFile(const std::string& path) {
    const UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.Valid()) return std::nullopt;
    return ReadToEnd(fd);
}

bool WriteFileAtomically(const std::string& path, std::string_view bytes) {
    struct stat existing {};
    const mode_t mode = ::stat(path.c_str(), &existing) == 0 ? (existing.st_mode & 07777) : ModeForNewFile();
    std::string temp = path + ".XXXXXX";
    UniqueFd fd(::mkostemp(temp.data(), O_CLOEXEC));
    if (!fd.Valid()) return false;
    const bool ok = ::fchmod(fd.Get(), mode) == 0 && WriteAll(fd.Get(), bytes) && ::fsync(fd.Get()) == 0;
    fd.Reset();
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool PathExists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

std::optional<RegularFileFacts> LookAtRegularFile(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return RegularFileFacts{static_cast<std::uint64_t>(info.st_size), info.st_mtime, static_cast<std::uint32_t>(info.st_mode & 0777)};
}

std::optional<std::uint64_t> RegularFileSize(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return std::nullopt;
    if (!S_ISREG(info.st_mode)) {
        errno = EISDIR;
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(info.st_size);
}

bool MakeDirectory(const std::string& path, unsigned mode) { return ::mkdir(path.c_str(), mode) == 0 || IsDirectory(path); }

bool RemoveFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool SetCurrentDirectory(const std::string& path) { return ::chdir(path.c_str()) == 0; }

std::string CreateUniqueFile(const std::string& folder, const std::string& prefix) {
    std::string name = folder + "/" + prefix + "XXXXXX";
    const UniqueFd fd(::mkstemp(name.data()));
    return fd.Valid() ? name : std::string();
}

std::string CreateUniqueFolder(const std::string& folder, const std::string& prefix) {
    std::string name = folder + "/" + prefix + "XXXXXX";
    return ::mkdtemp(name.data()) ? name : std::string();
}

UniqueFd OpenOwnRegularFile(const std::string& path, OwnFileMode mode) {
    const int flags = mode == OwnFileMode::kRead ? O_RDONLY : O_RDWR | O_CREAT;
    UniqueFd fd(::open(path.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644));
    struct stat info {};
    if (!fd.Valid() || ::fstat(fd.Get(), &info) != 0) return {};
    if (!S_ISREG(info.st_mode) || info.st_uid != ::geteuid()) {
        errno = EPERM;
        return {};
    }
    // Reads and writes of a regular file block as usual.
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

namespace {

bool TrustedOwnerAndMode(const struct stat& info) {
    return (info.st_uid == ::geteuid() || info.st_uid == 0) && (info.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

std::string FolderOf(const std::string& path) {
    return path.find('/') == std::string::npos ? "." : path.substr(0, std::max<std::size_t>(path.rfind('/'), 1));
}

// The file at `path`, opened for reading (never through a link), when it and its folder are
// owned by this user or root and neither group nor others may write them; errno EPERM when
// they may.
UniqueFd OpenTrustedFile(const std::string& path) {
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat file {}, folder {};
    if (!fd.Valid() || ::fstat(fd.Get(), &file) != 0 || ::stat(FolderOf(path).c_str(), &folder) != 0) return {};
    if (!S_ISREG(file.st_mode) || !TrustedOwnerAndMode(file) || !TrustedOwnerAndMode(folder)) {
        errno = EPERM;
        return {};
    }
    ::fcntl(fd.Get(), F_SETFL, ::fcntl(fd.Get(), F_GETFL) & ~O_NONBLOCK);
    return fd;
}

}  // namespace

std::optional<std::string> ReadTrustedFile(const std::string& path) {
    const UniqueFd fd = OpenTrustedFile(path);
    if (!fd.Valid()) return std::nullopt;
    return ReadToEnd(fd);
}

bool IsTrustedFile(const std::string& path) {
    // A link counts only in a folder no other account can write (none of them placed it), and
    // only when what it names is trusted itself.
    struct stat folder {};
    if (::stat(FolderOf(path).c_str(), &folder) != 0 || !TrustedOwnerAndMode(folder)) return false;
    char resolved[PATH_MAX];
    return ::realpath(path.c_str(), resolved) && OpenTrustedFile(resolved).Valid();
}

UniqueFd CreateFreshFile(const std::string& path, unsigned mode) {
    ::unlink(path.c_str());
    return UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
}

UniqueFd OpenForAppend(const std::string& path) { return UniqueFd(::open(path.c_str(), O_RDWR | O_CREAT | O_APPEND | O_CLOEXEC, 0644)); }

UniqueFd OpenForReading(const std::string& path) { return UniqueFd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)); }

UniqueFd OpenForReadingNoLink(const std::string& path) { return UniqueFd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC)); }

bool SetModificationTime(int fd, std::int64_t seconds) {
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    return ::futimens(fd, times) == 0;
}

std::int64_t ReadSome(int fd, char* data, std::size_t size) {
    for (;;) {
        const ssize_t got = ::read(fd, data, size);
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
}

std::int64_t ReadAt(int fd, char* data, std::size_t size, std::uint64_t offset) {
    for (;;) {
        const ssize_t got = ::pread(fd, data, size, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        return got;
    }
}

std::optional<std::string> ReadRest(int fd) {
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return text;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}

std::int64_t FileLength(int fd) {
    struct stat info {};
    return ::fstat(fd, &info) == 0 ? static_cast<std::int64_t>(info.st_size) : -1;
}

bool TruncateFile(int fd) { return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0; }

bool SeekToEnd(int fd) { return ::lseek(fd, 0, SEEK_END) >= 0; }

bool SyncFile(int fd) { return ::fsync(fd) == 0; }

void StartWriteBack(int fd, std::uint64_t offset, std::uint64_t length) {
    ::sync_file_range(fd, static_cast<off_t>(offset), static_cast<off_t>(length), SYNC_FILE_RANGE_WRITE);
}

bool TryLockExclusively(int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }

bool MakeOwnerOnlyExecutable(int fd) { return ::fchmod(fd, S_IRUSR | S_IWUSR | S_IXUSR) == 0; }

void CloseOwnFolder(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == ::geteuid()) ::chmod(path.c_str(), 0700);
}

}  // namespace platform
