#pragma once

#include <cstdlib>
#include <string>

#include "platform/TlsTrust.h"
#include "tools/storeserver/StoreServer.h"

namespace testsupport {

// A store server that answers HTTPS with the build's test certificate, while the suite trusts
// the build's test authority as the build's programs do (store-ca.pem beside them); the trust
// ends with the last such server.
class HttpsStoreServer : public storeserver::StoreServer {
public:
    explicit HttpsStoreServer(int port = 0) : StoreServer(port, storeserver::TestTlsIdentity()) {
        if (Live()++ == 0) platform::TrustAddedAuthorities(TEST_STORE_CA);
    }
    ~HttpsStoreServer() {
        if (--Live() == 0) platform::TrustAddedAuthorities("");
    }

private:
    static int& Live() {
        static int live = 0;
        return live;
    }
};

// A certificate for 127.0.0.1 that signs itself, made in `folder`: what anyone on the way
// could present.
inline storeserver::TlsIdentity StrangerTlsIdentity(const std::string& folder) {
    const std::string key = folder + "/stranger-key.pem", certificate = folder + "/stranger.pem";
    const std::string command = "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + key + " -out " +
                                certificate + " -days 2 -subj /CN=127.0.0.1 -addext subjectAltName=IP:127.0.0.1 2>/dev/null";
    return std::system(command.c_str()) == 0 ? storeserver::TlsIdentity{certificate, key} : storeserver::TlsIdentity{};
}

}  // namespace testsupport
