#pragma once

#include <atomic>
#include <memory>
#include <string>

struct ssl_ctx_st;

namespace storeserver {

// A certificate chain and its key (PEM files) that a server answers HTTPS with.
struct TlsIdentity {
    std::string certificate, key;
};

// The build's test store certificate for 127.0.0.1 and localhost, issued by the test
// authority that the build puts beside the programs as store-ca.pem.
TlsIdentity TestTlsIdentity();

// Ends TLS for one connection at a time and carries the plain bytes to and from the server's
// own handling of that connection.
class TlsFront {
public:
    explicit TlsFront(const TlsIdentity& identity);
    ~TlsFront();
    TlsFront(const TlsFront&) = delete;
    TlsFront& operator=(const TlsFront&) = delete;

    bool Valid() const { return context_ != nullptr; }
    // Shakes hands on `tcp` and carries bytes between it and `plain` until the plain side
    // closes, the client goes, or `stopping` is set.
    void Carry(int tcp, int plain, const std::atomic<bool>& stopping) const;

private:
    ssl_ctx_st* context_ = nullptr;
};

}  // namespace storeserver
