#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/Waitable.h"
#include "platform/UniqueFd.h"

namespace tabletsim {

class TabletState;

// The companion service of the simulated tablet on a loopback port of its own: one request
// word per connection, answered with a 4-byte little-endian length and the XML reply.
// Connections are refused (closed at once) while the service is not running on the tablet.
class CompanionService {
public:
    explicit CompanionService(TabletState& tablet) : tablet_(tablet) {}
    ~CompanionService();
    bool Start();
    int Port() const { return port_; }

private:
    void Serve();
    void Answer(int connection);

    TabletState& tablet_;
    platform::UniqueFd listener_;
    int port_ = 0;
    platform::Event stop_{true};
    std::thread thread_;
    std::mutex lock_;
    std::condition_variable answers_done_;
    std::vector<int> open_connections_;  // one answering thread each
};

}  // namespace tabletsim
