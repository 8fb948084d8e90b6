#include "tools/storeserver/SampleUpdate.h"

#include "updater/PackageCheck.h"

namespace storeserver {

SampleUpdate::SampleUpdate(StoreServer& server, const std::string& package_path, std::string version)
    : digest_(updater::FileSha256(package_path).value_or("")) {
    state_->version = std::move(version);
    state_->sha256 = digest_;
    server.AddFile("/update/setup", package_path);
    server.AddHandler("/update/latest", [state = state_, url = server.Url("/update/setup")](const std::string&, const std::string&) {
        std::lock_guard guard(state->lock);
        return Reply{200, "text/plain", "version=" + state->version + "\nurl=" + url + "\nsha256=" + state->sha256 + "\n"};
    });
}

void SampleUpdate::Announce(std::string version) {
    std::lock_guard guard(state_->lock);
    state_->version = std::move(version);
}

void SampleUpdate::AnnounceDigest(std::string sha256) {
    std::lock_guard guard(state_->lock);
    state_->sha256 = std::move(sha256);
}

}  // namespace storeserver
