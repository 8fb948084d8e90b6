#pragma once

#include <optional>
#include <string>

namespace common {

// The values every part of RiderIruv reads, set once during start-up before any other
// thread exists and read-only afterwards.
struct AppValues {
    std::string ExeDir;           // program folder, with a trailing '/'; only read
    std::string DataDir;          // where the suite writes its files, with a trailing '/' (DataDirFor)
    std::string TempDir;          // private per-user work folder, without a trailing '/'
    std::string CfgPath;          // ExeDir + "Davira.cfg" (installed, never written)
    std::string IniPath;          // DataDir + "RiderIruv.ini"
    std::string FirmwarePathArg;  // the image path given after "-path", empty when none
    std::string ProductCaption;
};

inline constexpr const char* kProductCaption = "Ruroz平板助手 V02.03.00";

AppValues& App();

// Start-up step 1: work folder and paths. False ends start-up.
bool InitAppPaths();

// The folder for the suite's own files (settings, update stamp, task database, backups,
// downloads): the program folder when the user can write it (a build or unpacked folder),
// else $XDG_DATA_HOME/RiderIruv/, created 0700. With a trailing '/'; nothing when neither
// can be had.
std::optional<std::string> DataDirFor(const std::string& exe_dir);

// Settings-file buffers: 512 characters, the firmware path 520.
inline constexpr std::size_t kProfileBufferChars = 512;
inline constexpr std::size_t kFirmwarePathBufferChars = 520;

}  // namespace common
