#include "platform/Http.h"

#include <curl/curl.h>

#include <cctype>
#include <functional>
#include <string_view>
#include <memory>
#include <mutex>

#include "platform/TlsTrust.h"

namespace platform {
namespace {

struct Sink {
    std::string* body;
    std::size_t max_bytes;
    bool full = false;
};

// The body never grows past max_bytes, so the subtraction cannot wrap. With a limit of 10, 8 bytes
// held and 5 arriving, 2 are appended, full is set and the return of 2 makes libcurl stop with a
// write error. A body of exactly 10 bytes does not set full.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t bytes = size * count;
    std::size_t take = bytes;
    if (sink->max_bytes != 0) take = std::min(take, sink->max_bytes - sink->body->size());
    sink->body->append(data, take);
    if (take < bytes) sink->full = true;
    return take;  // a short count stops the transfer
}

// Any value but 0 makes libcurl break off the transfer.
int CheckAbort(void* flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<std::atomic<bool>*>(flag)->load() ? 1 : 0;
}

void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The request without its method: url, limits, agent, headers; then performs it.
HttpResult Perform(const std::string& url, const HttpOptions& options,
                      const std::function<void(CURL*, curl_slist*&)>& configure) {
    InitialiseCurlOnce();
    HttpResult result;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        result.status = HttpStatus::SessionFailed;
        return result;
    }
    Sink sink{&result.body, options.max_bytes};
    curl_slist* header_list = nullptr;
    if (options.bypass_caches) {
        header_list = curl_slist_append(header_list, "Cache-Control: no-cache");
        header_list = curl_slist_append(header_list, "Pragma: no-cache");
    }
    CURL* handle = curl.get();
    configure(handle, header_list);
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(header_list, curl_slist_free_all);
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    ApplyTlsTrust(handle);
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, RedirectProtocols(url));
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, options.total_timeout_ms);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    if (!options.user_agent.empty()) curl_easy_setopt(handle, CURLOPT_USERAGENT, options.user_agent.c_str());
    if (headers) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());
    if (options.abort) {
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, CheckAbort);
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, options.abort);
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L);
    }

    const CURLcode code = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.http_code);
    const bool answered = result.http_code != 0;
    result.status = (code == CURLE_OK || (sink.full && code == CURLE_WRITE_ERROR) || answered) ? HttpStatus::Ok
                                                                                               : HttpStatus::OpenFailed;
    return result;
}

}  // namespace

bool HasScheme(std::string_view url, std::string_view scheme) {
    if (url.size() <= scheme.size() || url[scheme.size()] != ':') return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    return true;
}

const char* RedirectProtocols(const std::string& url) { return HasScheme(url, "https") ? "https" : "http,https"; }

HttpResult HttpGet(const std::string& url, const HttpOptions& options) {
    return Perform(url, options, [](CURL*, curl_slist*&) {});
}

HttpResult HttpPost(const std::string& url, const std::string& content_type, const std::string& body,
                       const HttpOptions& options) {
    return Perform(url, options, [&](CURL* handle, curl_slist*& headers) {
        headers = curl_slist_append(headers, ("Content-Type: " + content_type).c_str());
        curl_easy_setopt(handle, CURLOPT_POST, 1L);
        // libcurl keeps only the pointer; body outlives the transfer because Perform returns after
        // it. The explicit size lets the body contain zero bytes.
        curl_easy_setopt(handle, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
        curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
    });
}

}  // namespace platform
