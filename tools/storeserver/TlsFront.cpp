/*
 * Ends TLS for a client connection and passes the plain bytes to and from a second socket. The
 * constructor keeps a context only when both certificate and key load; Carry makes an SSL object
 * from it for its one connection. After the handshake a single loop copies both ways until the
 * plain side ends, a poll or write fails, or `stopping` is set. A client that ends first closes
 * just its own direction, so the reply can still get through.
 */
#include "tools/storeserver/TlsFront.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <string_view>

#include "platform/FileIo.h"

namespace storeserver {
namespace {

constexpr int kHandshakeLimitSeconds = 10;
constexpr int kPollMs = 200;

// A peer that went away makes a write raise SIGPIPE in the writing thread: it is held there
// and taken back, so the write fails instead.
class HeldBrokenPipe {
public:
    HeldBrokenPipe() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipe_, &before_);
    }
    ~HeldBrokenPipe() {
        // A pending SIGPIPE must be taken before the old mask returns, or it would be delivered at
        // that moment. The zero timeout keeps this from waiting when there is none.
        const timespec none{0, 0};
        while (sigtimedwait(&pipe_, nullptr, &none) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &before_, nullptr);
    }

private:
    sigset_t pipe_{}, before_{};
};

}  // namespace

TlsIdentity TestTlsIdentity() { return {TEST_STORE_SERVER_CERT, TEST_STORE_SERVER_KEY}; }

TlsFront::TlsFront(const TlsIdentity& identity) {
    SSL_CTX* context = SSL_CTX_new(TLS_server_method());
    if (!context) return;
    if (SSL_CTX_use_certificate_chain_file(context, identity.certificate.c_str()) != 1 ||
        SSL_CTX_use_PrivateKey_file(context, identity.key.c_str(), SSL_FILETYPE_PEM) != 1) {
        SSL_CTX_free(context);
        return;
    }
    context_ = context;
}

// SSL_CTX_free accepts null, which context_ may still be after a failed load.
TlsFront::~TlsFront() { SSL_CTX_free(context_); }

void TlsFront::Carry(int tcp, int plain, const std::atomic<bool>& stopping) const {
    HeldBrokenPipe held;
    const std::unique_ptr<SSL, decltype(&SSL_free)> ssl(SSL_new(context_), SSL_free);
    if (!ssl || SSL_set_fd(ssl.get(), tcp) != 1) return;
    // A client that never finishes its hello does not hold the connection's thread.
    const timeval limit{kHandshakeLimitSeconds, 0}, none{0, 0};
    ::setsockopt(tcp, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    if (SSL_accept(ssl.get()) != 1) {
        // OpenSSL's error queue belongs to the thread, so leftovers are cleared before other code
        // uses it.
        ERR_clear_error();
        return;
    }
    ::setsockopt(tcp, SOL_SOCKET, SO_RCVTIMEO, &none, sizeof none);
    char buffer[16384];
    bool client_open = true;
    while (!stopping) {
        pollfd fds[2] = {{tcp, static_cast<short>(client_open ? POLLIN : 0), 0}, {plain, POLLIN, 0}};
        // Bytes already decrypted inside the SSL object do not show in poll, so with some pending
        // the poll must not wait.
        const bool pending = client_open && SSL_pending(ssl.get()) > 0;
        if (::poll(fds, 2, pending ? 0 : kPollMs) < 0 && errno != EINTR) break;
        if (client_open && (pending || (fds[0].revents & (POLLIN | POLLHUP | POLLERR)))) {
            const int got = SSL_read(ssl.get(), buffer, sizeof buffer);
            if (got > 0) {
                if (!platform::WriteAll(plain, std::string_view(buffer, static_cast<std::size_t>(got)))) break;
            } else {
                // The client sent all it will: the server side sees the end of its request.
                client_open = false;
                ::shutdown(plain, SHUT_WR);
                ERR_clear_error();
            }
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            const ssize_t got = ::recv(plain, buffer, sizeof buffer, 0);
            if (got <= 0) {
                // Tells the client that the stream ended on purpose and was not cut off.
                SSL_shutdown(ssl.get());
                break;
            }
            // The socket blocks and partial writes are not enabled, so anything but the full count
            // is a failure.
            if (SSL_write(ssl.get(), buffer, static_cast<int>(got)) != got) break;
        }
    }
    ERR_clear_error();
}

}  // namespace storeserver
