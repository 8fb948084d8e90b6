#include "platform/HttpStream.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <string_view>

#include "platform/Http.h"
#include "platform/TextCodec.h"
#include "platform/TlsTrust.h"

namespace platform {
namespace {

using Clock = std::chrono::steady_clock;
constexpr long kReceiveBufferBytes = 256 * 1024;

// State of one request. stopped records that the caller ended it, stalled that the time limit did;
// libcurl's own code does not tell these apart from other failures. last_data is the start of the
// current silence.
struct Transfer {
    const HttpStreamRequest* request;
    CURL* handle;
    HttpReplyHead head;
    bool head_given = false;
    bool stopped = false;
    bool stalled = false;
    Clock::time_point last_data = Clock::now();
};

std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    transfer->last_data = Clock::now();
    ReadReplyHeaderLine(std::string_view(data, size * count), transfer->head);
    return size * count;
}

bool GiveHead(Transfer& transfer) {
    if (transfer.head_given) return true;
    transfer.head_given = true;
    if (transfer.request->on_head && !transfer.request->on_head(transfer.head)) transfer.stopped = true;
    return !transfer.stopped;
}

// Returning 0 for a chunk that is not empty makes libcurl end the transfer; stopped then marks
// this as the caller's wish. Data does not reach on_data before on_head has accepted the head.
std::size_t OnBody(char* data, std::size_t size, std::size_t count, void* user) {
    auto* transfer = static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    transfer->last_data = Clock::now();
    if (!GiveHead(*transfer)) return 0;
    if (transfer->request->on_data && !transfer->request->on_data(data, bytes)) {
        transfer->stopped = true;
        return 0;
    }
    return bytes;
}

// Called by libcurl during the transfer, also while no data arrives, so a silent connection is
// noticed. A return of 1 breaks the transfer off.
int OnTick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* transfer = static_cast<Transfer*>(user);
    if (transfer->request->should_abort && transfer->request->should_abort()) {
        transfer->stopped = true;
        return 1;
    }
    // The library's own low-speed check averages over seconds: a stall is timed here, from the
    // moment the connection is up (until then the connect time-out rules).
    curl_off_t connected_us = 0;
    curl_easy_getinfo(transfer->handle, CURLINFO_CONNECT_TIME_T, &connected_us);
    // Moves the start of the silence along while connecting, so that slow connecting does not
    // count as a stall.
    if (connected_us == 0) transfer->last_data = Clock::now();
    const long stall_ms = transfer->request->stall_timeout_ms;
    // 0 or less turns the check off. With 5000, a gap of 5.1 seconds since the last header or data
    // ends the transfer.
    if (stall_ms > 0 && Clock::now() - transfer->last_data > std::chrono::milliseconds(stall_ms)) {
        transfer->stalled = true;
        return 1;
    }
    return 0;
}

void InitialiseCurlOnce() {
    // A static local is initialised once even if several threads get here together.
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    (void)initialised;
}

}  // namespace

HttpStreamResult HttpStreamGet(const HttpStreamRequest& request) {
    InitialiseCurlOnce();
    HttpStreamResult result;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        result.error = "no transfer handle";
        return result;
    }
    CURL* handle = curl.get();
    Transfer transfer{&request, handle, {}, false, false};
    curl_slist* list = nullptr;
    std::string_view lines = request.headers;
    while (!lines.empty()) {
        const std::string line(TrimWhiteSpace(TakeLine(lines)));
        if (!line.empty()) list = curl_slist_append(list, line.c_str());
    }
    if (request.no_cache) {
        list = curl_slist_append(list, "Cache-Control: no-cache");
        list = curl_slist_append(list, "Pragma: no-cache");
    }
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(list, curl_slist_free_all);
    curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    ApplyTlsTrust(handle);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, RedirectProtocols(request.url));
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, request.connect_timeout_ms);
    curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, OnHeaderLine);
    curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, OnTick);
    curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(handle, CURLOPT_BUFFERSIZE, kReceiveBufferBytes);

    const CURLcode code = curl_easy_perform(handle);
    curl_off_t connected_us = 0;
    result.connected = curl_easy_getinfo(handle, CURLINFO_CONNECT_TIME_T, &connected_us) == CURLE_OK && connected_us > 0;
    if (transfer.stopped) {
        result.end = HttpStreamEnd::Stopped;
    } else if (code == CURLE_OK) {
        // An empty body still has a head to give.
        result.end = GiveHead(transfer) ? HttpStreamEnd::Complete : HttpStreamEnd::Stopped;
    } else {
        result.error = transfer.stalled ? "No data within the time limit" : curl_easy_strerror(code);
    }
    return result;
}

}  // namespace platform
