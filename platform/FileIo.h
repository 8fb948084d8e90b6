#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/UniqueFd.h"

namespace platform {

// Whole file as bytes; nothing when it cannot be opened or read.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Replaces the file's contents so that a reader sees either the old or the new bytes,
// never a mix (temporary file in the same folder, flushed, then renamed over).
// An existing file keeps its permissions; a new one gets 0666 less the umask.
bool WriteFileAtomically(const std::string& path, std::string_view bytes);

bool IsDirectory(const std::string& path);
bool PathExists(const std::string& path);
// The size of a regular file; nothing otherwise (errno says why: EISDIR for anything not a file).
std::optional<std::uint64_t> RegularFileSize(const std::string& path);
// What a regular file is, looked at without following a final link: nothing for a link, a
// folder or anything else.
struct RegularFileFacts {
    std::uint64_t size = 0;
    std::int64_t mtime = 0;   // seconds since 1970
    std::uint32_t mode = 0;   // the permission bits
};
std::optional<RegularFileFacts> LookAtRegularFile(const std::string& path);
// Creates one folder level (0777 less the umask); true when it exists afterwards.
bool MakeDirectory(const std::string& path, unsigned mode = 0777);
bool RemoveFile(const std::string& path);
bool SetCurrentDirectory(const std::string& path);

// A new empty file "<folder>/<prefix>XXXXXX" (0600, a name no one held), closed; empty on failure.
std::string CreateUniqueFile(const std::string& folder, const std::string& prefix);
// A new folder the same way (0700); empty on failure.
std::string CreateUniqueFolder(const std::string& folder, const std::string& prefix);

// Opening files where others may have placed something at the name: never through a link,
// never blocking on a FIFO, and only a regular file of this user is accepted (else invalid,
// errno EPERM for a file that is not ours).
enum class OwnFileMode { kRead, kReadWriteCreate };
UniqueFd OpenOwnRegularFile(const std::string& path, OwnFileMode mode);
// The contents of a file the program trusts with what it believes or runs (a key): only a
// regular file (no link) owned by this user or root that neither its group nor others may
// write, in a folder of the same kind, as ssh takes its keys. Nothing otherwise (errno EPERM)
// or when it cannot be read.
std::optional<std::string> ReadTrustedFile(const std::string& path);
// Whether a file is trusted so (a module about to be loaded); a link in a folder trusted so
// counts when what it names is trusted.
bool IsTrustedFile(const std::string& path);
// A file created anew (0600 unless `mode` says): whatever held the name is removed first, and a name someone
// placed again meanwhile makes it fail instead of being written through.
UniqueFd CreateFreshFile(const std::string& path, unsigned mode = 0600);
// A file opened for reading and appending (created 0644 when missing).
UniqueFd OpenForAppend(const std::string& path);
UniqueFd OpenForReading(const std::string& path);
// The same, never through a link.
UniqueFd OpenForReadingNoLink(const std::string& path);
// Sets a file's modification (and access) time to `seconds` since 1970.
bool SetModificationTime(int fd, std::int64_t seconds);

// Operations on an open file.
inline constexpr int kStandardInput = 0;
bool WriteAll(int fd, std::string_view bytes);
// Up to `size` bytes from the current position; -1 on error, 0 at the end.
std::int64_t ReadSome(int fd, char* data, std::size_t size);
// Up to `size` bytes at `offset`; -1 on error, 0 at the end.
std::int64_t ReadAt(int fd, char* data, std::size_t size, std::uint64_t offset);
// Everything from the current position to the end; nothing on error.
std::optional<std::string> ReadRest(int fd);
std::int64_t FileLength(int fd);  // -1 on error
bool TruncateFile(int fd);        // empties the file and goes back to its start
bool SeekToEnd(int fd);
bool SyncFile(int fd);
// Asks the disk to start writing these bytes out without waiting for it.
void StartWriteBack(int fd, std::uint64_t offset, std::uint64_t length);
// The one writer of this file, across processes too; false when another holds it.
bool TryLockExclusively(int fd);
// Only the owner may read, write and run it.
bool MakeOwnerOnlyExecutable(int fd);
// A folder that exists and is this user's, not a link: closed to everyone else (0700).
void CloseOwnFolder(const std::string& path);

}  // namespace platform
