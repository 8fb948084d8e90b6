#pragma once

namespace devicelink {

// True when something of another account listens on the adb server's port: such a server
// could pose as every tablet and receive every pushed package, so it is never talked to.
// Root's server (a "sudo adb start-server") is accepted, as root could read our files anyway.
// The first refusal of a run is written to the diagnostics. For what connects by itself (an
// adb program started by the suite).
bool AdbServerIsForeign(int port);

// The same for a connection made to the port, before anything is sent on it: whether the
// server's end of it belongs to another account. One lookup of that connection where the
// kernel can be asked, else the listeners as above.
bool AdbConnectionIsForeign(int fd, int port);

}  // namespace devicelink
