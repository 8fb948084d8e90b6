/*
 * Keeps one process-wide PEM text of added authorities and puts it to two uses. ApplyTlsTrust
 * hands it to a curl handle alongside the system's folder, while ChainFromAddedAuthority checks a
 * certificate chain against it alone with OpenSSL. TrustAddedAuthorities swaps in a new text under
 * a lock, and readers hold a shared pointer to the one they began with, so a swap does not disturb
 * them.
 */
#include "platform/TlsTrust.h"

#include <curl/curl.h>
#include <openssl/bio.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <memory>
#include <mutex>

#include "platform/FileIo.h"

namespace platform {
namespace {

// Set at start; a transfer takes what is in force when it begins.
std::mutex& TrustLock() {
    static std::mutex lock;
    return lock;
}

// Hands out the shared pointer itself, so it is to be used only while TrustLock is held.
std::shared_ptr<const std::string>& Added() {
    static std::shared_ptr<const std::string> added = std::make_shared<const std::string>();
    return added;
}

std::shared_ptr<const std::string> AddedNow() {
    std::lock_guard guard(TrustLock());
    return Added();
}

// libcurl's own folder of the system's authorities: kept when added ones are given, which
// replace only its bundle file.
const char* SystemAuthorityFolder() {
    // Asked once and kept in a static string, so the pointer returned stays valid for later
    // callers.
    static const std::string folder = [] {
        std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
        char* path = nullptr;
        if (!curl || curl_easy_getinfo(curl.get(), CURLINFO_CAPATH, &path) != CURLE_OK || !path) return std::string("/etc/ssl/certs");
        return std::string(path);
    }();
    return folder.c_str();
}

using X509Ptr = std::unique_ptr<X509, decltype(&X509_free)>;

X509Ptr FromDer(const std::string& der) {
    // d2i_X509 moves the pointer it is given, hence a local one. Bytes that do not parse give a
    // null result, which callers check.
    const auto* bytes = reinterpret_cast<const unsigned char*>(der.data());
    return X509Ptr(d2i_X509(nullptr, &bytes, static_cast<long>(der.size())), X509_free);
}

}  // namespace

void TrustAddedAuthorities(const std::string& path) {
    // The file is read before the lock is taken, so readers do not wait on it.
    auto added = std::make_shared<const std::string>(ReadTrustedFile(path).value_or(""));
    std::lock_guard guard(TrustLock());
    Added() = std::move(added);
}

std::string AddedAuthorities() { return *AddedNow(); }

void ApplyTlsTrust(void* curl_handle) {
    CURL* handle = static_cast<CURL*>(curl_handle);
    // Set ahead of the early return, so peer and host name are checked even with no added
    // authorities.
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L);
    const auto added = AddedNow();
    if (added->empty()) return;
    // libcurl makes its own copy, since `added` may be released once this function returns.
    curl_blob blob{const_cast<char*>(added->data()), added->size(), CURL_BLOB_COPY};
    curl_easy_setopt(handle, CURLOPT_CAINFO_BLOB, &blob);
    curl_easy_setopt(handle, CURLOPT_CAPATH, SystemAuthorityFolder());
}

bool ChainFromAddedAuthority(const std::vector<std::string>& chain, const std::string& host) {
    const auto shared = AddedNow();
    const std::string& added = *shared;
    if (added.empty() || chain.empty()) return false;
    const std::unique_ptr<X509_STORE, decltype(&X509_STORE_free)> store(X509_STORE_new(), X509_STORE_free);
    const std::unique_ptr<BIO, decltype(&BIO_free)> pem(BIO_new_mem_buf(added.data(), static_cast<int>(added.size())), BIO_free);
    if (!store || !pem) return false;
    int authorities = 0;
    while (X509* authority = PEM_read_bio_X509(pem.get(), nullptr, nullptr, nullptr)) {
        // The store takes its own reference, so ours is freed either way.
        authorities += X509_STORE_add_cert(store.get(), authority) == 1;
        X509_free(authority);
    }
    if (authorities == 0) return false;
    X509Ptr leaf = FromDer(chain.front());
    if (!leaf) return false;
    const std::unique_ptr<STACK_OF(X509), void (*)(STACK_OF(X509)*)> intermediates(
        sk_X509_new_null(), [](STACK_OF(X509)* stack) { sk_X509_pop_free(stack, X509_free); });
    // The stack owns a certificate only once the push succeeded; otherwise the smart pointer still
    // frees it. These only help to build a path and are not trusted themselves.
    for (std::size_t i = 1; i < chain.size(); ++i)
        if (X509Ptr certificate = FromDer(chain[i]); certificate && sk_X509_push(intermediates.get(), certificate.get()) > 0)
            certificate.release();
    // Declared last so that it is destroyed first, before the store, leaf and intermediates it
    // points to.
    const std::unique_ptr<X509_STORE_CTX, decltype(&X509_STORE_CTX_free)> context(X509_STORE_CTX_new(), X509_STORE_CTX_free);
    if (!context || X509_STORE_CTX_init(context.get(), store.get(), leaf.get(), intermediates.get()) != 1) return false;
    X509_VERIFY_PARAM* param = X509_STORE_CTX_get0_param(context.get());
    X509_VERIFY_PARAM_set_purpose(param, X509_PURPOSE_SSL_SERVER);
    // An address is checked as an address, a name as a name.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1 && X509_VERIFY_PARAM_set1_host(param, host.c_str(), host.size()) != 1)
        return false;
    // Only 1 means verified; 0 and negative errors both give false.
    return X509_verify_cert(context.get()) == 1;
}

}  // namespace platform
