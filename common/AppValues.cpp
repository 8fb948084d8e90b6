#include "common/AppValues.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>

#include "platform/Diagnostics.h"
#include "platform/ProgramPaths.h"
#include "platform/TlsTrust.h"

namespace common {

AppValues& App() {
    static AppValues values;
    return values;
}

bool InitAppPaths() {
    AppValues& app = App();
    const auto temp = platform::PrivateTempDirectory("davira");
    if (!temp) return false;
    app.TempDir = *temp;

    const auto exe_dir = platform::ProgramDirectory();
    if (!exe_dir) {
        char line[80];
        std::snprintf(line, sizeof line, "GetModuleFileName Failed, Error Code = %d\n", errno);
        platform::OutputDebugString(line);
        return false;
    }
    app.ExeDir = *exe_dir;
    platform::TrustAddedAuthorities(app.ExeDir + platform::kAddedAuthoritiesFile);
    const auto data_dir = DataDirFor(app.ExeDir);
    if (!data_dir) {
        platform::OutputDebugString("No folder for the program's data: neither the program folder nor $XDG_DATA_HOME/RiderIruv\n");
        return false;
    }
    app.DataDir = *data_dir;
    app.CfgPath = app.ExeDir + "Davira.cfg";
    app.IniPath = app.DataDir + "RiderIruv.ini";
    app.ProductCaption = kProductCaption;
    return true;
}

std::optional<std::string> DataDirFor(const std::string& exe_dir) {
    // Only a program folder no other account can write holds the data: another could plant or
    // swap files in it.
    if (platform::IsOwnUnsharedFolder(exe_dir)) return exe_dir;
    const auto data = platform::UserDataDirectory();
    if (!data) return std::nullopt;
    std::error_code error;
    std::filesystem::create_directories(*data, error);
    const std::string folder = *data + "/RiderIruv";
    if (!platform::EnsurePrivateDirectory(folder)) return std::nullopt;
    return folder + "/";
}

}  // namespace common
