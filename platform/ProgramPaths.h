#pragma once

#include <optional>
#include <string>

namespace platform {

// Absolute path of the running program file.
std::optional<std::string> RunningProgramPath();

// Folder of the running program with a trailing '/', unless a test has chosen another one.
std::optional<std::string> ProgramDirectory();
void OverrideProgramDirectory(const std::string& directory_with_slash);

// Creates the folder 0700 when missing and accepts it only when it is a real folder (no
// link) owned by this user and closed to everyone else.
bool EnsurePrivateDirectory(const std::string& path);

// True when the folder is this user's own, which the user may write (by the bits, not by
// privilege: root, too, counts as unable where they say no) on a file system mounted writable,
// and which neither its group nor others may write: no other account can put files into it.
bool IsOwnUnsharedFolder(const std::string& path);

// The user's data folder ($XDG_DATA_HOME, else $HOME/.local/share).
std::optional<std::string> UserDataDirectory();

// A per-user private folder for temporary files: $TMPDIR (else /tmp) + "/<name>-<uid>";
// when someone else holds that name, a fresh private folder beside it.
std::optional<std::string> PrivateTempDirectory(const std::string& name);

// Where the per-user lock files and endpoints live: $XDG_RUNTIME_DIR when it is private,
// else the private folder "davira-run" in the user's cache folder ($XDG_CACHE_HOME, else
// $HOME/.cache).
std::optional<std::string> UserRuntimeDirectory();

// The user's configuration folder ($XDG_CONFIG_HOME, else $HOME/.config).
std::optional<std::string> UserConfigDirectory();

// The user's documents folder: XDG_DOCUMENTS_DIR of the user's user-dirs.dirs, else
// $HOME/Documents.
std::optional<std::string> UserDocumentsDirectory();

// The user's home folder ($HOME, else the password database).
std::optional<std::string> UserHomeDirectory();

}  // namespace platform
