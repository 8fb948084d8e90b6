#pragma once

#include <filesystem>
#include <string>

#include "common/AppValues.h"
#include "devicelink/RunnerSettings.h"
#include "platform/ProgramPaths.h"
#include "tests/support/TempFolder.h"

namespace testsupport {

// A program folder of the test's own: ExeDir, DataDir (a writable program folder holds the
// data too), the derived paths and AdbCommandPath point into it while the object lives.
class ProgramFolder {
public:
    ProgramFolder() {
        platform::OverrideProgramDirectory(Dir());
        auto& app = common::App();
        app.ExeDir = Dir();
        app.DataDir = Dir();
        app.CfgPath = Dir() + "Davira.cfg";
        app.IniPath = Dir() + "RiderIruv.ini";
        app.TempDir = folder_ / "temp";
        std::filesystem::create_directory(app.TempDir);
        devicelink::AdbCommandPath = Dir() + "adb";
    }
    ~ProgramFolder() { common::App() = common::AppValues{}; }

    std::string Dir() const { return folder_.Path() + "/"; }
    std::string operator/(const std::string& name) const { return folder_ / name; }

    // Places a program in the folder under the given name (a link to an existing one).
    void Install(const std::string& name, const std::string& target) const {
        std::filesystem::create_symlink(target, folder_ / name);
    }

private:
    TempFolder folder_;
};

}  // namespace testsupport
