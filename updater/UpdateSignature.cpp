#include "updater/UpdateSignature.h"

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <vector>

#include "platform/FileIo.h"

namespace updater {
namespace {

constexpr std::size_t kSignatureBytes = 64;

// Odd length or a character that is no hex digit gives an empty vector, which the caller's length
// test then rejects. "4aF0" gives 74 (4 * 16 + 10) and 240.
std::vector<unsigned char> HexBytes(std::string_view hex) {
    std::vector<unsigned char> bytes;
    if (hex.size() % 2 != 0) return bytes;
    const auto nibble = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < hex.size(); i += 2) {
        const int high = nibble(hex[i]), low = nibble(hex[i + 1]);
        if (high < 0 || low < 0) return {};
        bytes.push_back(static_cast<unsigned char>(high * 16 + low));
    }
    return bytes;
}

}  // namespace

std::string SignedPackageText(const SignedPackage& package) {
    std::string digest = package.sha256;
    std::transform(digest.begin(), digest.end(), digest.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return "sha256=" + digest + "\nversion=" + package.version + "\nurl=" + package.url + "\nsize=" + std::to_string(package.size) +
           "\nexpires=" + std::to_string(package.expires) + "\n";
}

bool PackageSignatureValid(const std::string& public_key_path, const SignedPackage& package, std::string_view signature) {
    const auto bytes = HexBytes(signature);
    if (bytes.size() != kSignatureBytes) return false;
    // A key that another account could have written vouches for nothing.
    const auto pem = platform::ReadTrustedFile(public_key_path);
    if (!pem) return false;
    const std::unique_ptr<BIO, decltype(&BIO_free)> file(BIO_new_mem_buf(pem->data(), static_cast<int>(pem->size())), BIO_free);
    if (!file) return false;
    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(PEM_read_bio_PUBKEY(file.get(), nullptr, nullptr, nullptr),
                                                                 EVP_PKEY_free);
    if (!key || EVP_PKEY_get_base_id(key.get()) != EVP_PKEY_ED25519) return false;
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1) return false;
    const std::string text = SignedPackageText(package);
    return EVP_DigestVerify(context.get(), bytes.data(), bytes.size(), reinterpret_cast<const unsigned char*>(text.data()),
                            text.size()) == 1;
}

}  // namespace updater
