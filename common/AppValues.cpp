#include "common/AppValues.h"

#include <cerrno>
#include <cstdio>

#include "platform/Diagnostics.h"
#include "platform/ProgramPaths.h"

namespace shell {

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
    app.CfgPath = app.ExeDir + "Davira.cfg";
    app.IniPath = app.ExeDir + "RiderIruv.ini";
    app.ProductCaption = kProductCaption;
    return true;
}

}  // namespace shell
