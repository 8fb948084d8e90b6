#pragma once

#include <string>
#include <vector>

#include "tests/support/Loopback.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace testsupport {

struct AdbRun {
    int exit_code = -1;
    std::string out;
    std::string err;
};

// Debian's real adb client and server, kept to this test: a server port of its own, a private
// HOME, no scan of the emulator ports, and a program folder whose "adb" is the real one.
// The server is started here and killed at the end.
class RealAdb {
public:
    RealAdb();
    ~RealAdb();

    AdbRun Run(const std::vector<std::string>& arguments, int timeout_ms = 30000) const;
    // Waits until `adb devices` lists exactly these "serial\tstate" lines (about ten seconds).
    bool WaitForDevices(const std::vector<std::string>& lines) const;

    int ServerPort() const { return port_; }
    const ProgramFolder& Program() const { return program_; }
    std::string Home() const { return home_.Path(); }
    // A private place for the PC side of the companion forward.
    std::string CompanionSocket() const { return home_ / "companion.sock"; }

private:
    ProgramFolder program_;
    TempFolder home_;
    int port_ = UnusedPort();
    ScopedEnv home_env_{"HOME", home_.Path()};
    ScopedEnv port_env_{"ANDROID_ADB_SERVER_PORT", std::to_string(port_)};
    ScopedEnv no_scan_env_{"ADB_LOCAL_TRANSPORT_MAX_PORT", "5554"};
};

}  // namespace testsupport
