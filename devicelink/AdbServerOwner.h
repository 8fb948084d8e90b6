#pragma once

namespace devicelink {

// True when something of another account listens on the adb server's port: such a server
// could pose as every tablet and receive every pushed package, so it is never talked to.
// Root's server (a "sudo adb start-server") is accepted, as root could read our files anyway.
// The first refusal of a run is written to the diagnostics.
bool AdbServerIsForeign(int port);

}  // namespace devicelink
