/*
 * Offers a package file and a signed announcement of it on a StoreServer. The package is hashed
 * and measured once, at construction, while the announcement is built and signed anew for each
 * request. Only the version can change later: it sits in a state shared with the handler under a
 * lock, so Announce shows from the next request on.
 */
#include "tools/storeserver/SampleUpdate.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <array>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <memory>

#include "updater/PackageCheck.h"
#include "updater/UpdateSignature.h"

namespace storeserver {

const char* SampleUpdateKeyPath() { return SAMPLE_UPDATE_KEY; }

std::string SignPackage(const std::string& key_path, const updater::SignedPackage& package) {
    const std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_file(key_path.c_str(), "r"), BIO_free);
    if (!file) return {};
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PrivateKey(file.get(), nullptr, nullptr, nullptr),
                                                                 EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // No digest is named because Ed25519 hashes the message itself, which also means the whole
    // text has to be signed in one call.
    if (!key || !context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return {};
    const std::string text = updater::SignedPackageText(package);
    // An Ed25519 signature has 64 bytes, hence 128 hex digits; `length` goes in as the room and
    // comes back as the bytes written.
    std::array<unsigned char, 64> signature{};
    std::size_t length = signature.size();
    if (EVP_DigestSign(context.get(), signature.data(), &length, reinterpret_cast<const unsigned char*>(text.data()), text.size()) != 1)
        return {};
    std::string hex;
    for (std::size_t i = 0; i < length; ++i) {
        char pair[3];
        std::snprintf(pair, sizeof pair, "%02x", signature[i]);
        hex += pair;
    }
    return hex;
}

SampleUpdate::SampleUpdate(StoreServer& server, const std::string& package_path, std::string version, std::string key_path)
    : digest_(updater::FileSha256(package_path).value_or("")), key_(std::move(key_path)) {
    std::error_code error;
    // With an error code file_size does not throw; it returns the largest unsigned value, which
    // the cast turns into -1.
    size_ = static_cast<std::int64_t>(std::filesystem::file_size(package_path, error));
    state_->version = std::move(version);
    server.AddFile("/update/setup", package_path);
    // The handler holds copies and a share of the state, not `this`, so it can outlive the
    // SampleUpdate.
    server.AddHandler("/update/latest", [state = state_, digest = digest_, size = size_, key = key_,
                                         url = server.Url("/update/setup")](const std::string&, const std::string&) {
        std::lock_guard guard(state->lock);
        const updater::SignedPackage package{digest, state->version, url, size, std::time(nullptr) + kAnnouncementLifetimeSeconds};
        return Reply{200, "text/plain",
                     "version=" + package.version + "\nurl=" + url + "\nsha256=" + digest + "\nsize=" + std::to_string(size) +
                         "\nexpires=" + std::to_string(package.expires) + "\nsignature=" + SignPackage(key, package) + "\n"};
    });
}

void SampleUpdate::Announce(std::string version) {
    std::lock_guard guard(state_->lock);
    state_->version = std::move(version);
}

}  // namespace storeserver
