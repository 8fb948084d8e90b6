#pragma once

namespace testsupport {

// A loopback port on which nothing listens.
int UnusedPort();
// True once something accepts connections on the loopback port (tries for about ten seconds).
bool WaitUntilListening(int port);

}  // namespace testsupport
