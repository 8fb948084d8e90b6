#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "tools/storeserver/StoreServer.h"

namespace storeserver {

// The update server of the demo and the tests on a store server: "/update/latest" announces
// the newest version, its package address and the package's SHA-256 as "key=value" lines;
// "/update/setup" is the package (a file). The sample scripts read the announcement.
class SampleUpdate {
public:
    SampleUpdate(StoreServer& server, const std::string& package_path, std::string version);
    void Announce(std::string version);
    // Announces another digest than the package's (a package that fails its check).
    void AnnounceDigest(std::string sha256);
    const std::string& PackageDigest() const { return digest_; }

private:
    struct State {
        std::mutex lock;
        std::string version, sha256;
    };
    std::string digest_;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace storeserver
