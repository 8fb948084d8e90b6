#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "tools/storeserver/StoreServer.h"
#include "updater/UpdateSignature.h"

namespace storeserver {

// The private half of the sample update key, made when the build was configured; its public
// half is update-key.pub beside the programs.
const char* SampleUpdateKeyPath();

// The Ed25519 signature (128 hex digits) by the PEM private key at `key_path` of what the
// updater checks for a package; empty when the key cannot be used.
std::string SignPackage(const std::string& key_path, const updater::SignedPackage& package);

// How long the sample server's announcements hold once signed.
inline constexpr std::int64_t kAnnouncementLifetimeSeconds = 7 * 24 * 3600;

// The update server of the demo and the tests on a store server: "/update/latest" announces
// the newest version, its package address, SHA-256 and size, the announcement's expiry, and
// the update key's signature of them as "key=value" lines; "/update/setup" is the package (a
// file). The sample scripts read the announcement.
class SampleUpdate {
public:
    SampleUpdate(StoreServer& server, const std::string& package_path, std::string version,
                 std::string key_path = SampleUpdateKeyPath());
    void Announce(std::string version);
    const std::string& PackageDigest() const { return digest_; }

private:
    struct State {
        std::mutex lock;
        std::string version;
    };
    std::string digest_, key_;
    std::int64_t size_ = 0;
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace storeserver
