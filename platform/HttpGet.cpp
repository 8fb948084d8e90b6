/*
 * Performs one blocking GET with libcurl and returns the status, the response code and the body,
 * cut at an optional limit. HttpGet passes a Sink on its own stack to libcurl, and Collect fills
 * the result's body through it while the transfer runs. The helpers are local to this unit, so a
 * change to them has no effect on those of the same name elsewhere.
 */
#include "platform/HttpGet.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace platform {
namespace {

struct Sink {
    std::string* body;
    std::size_t max_bytes;
    bool full = false;
};

// A limit of 0 means none. Otherwise only the room left is taken: with 100 allowed and 90 held, a
// chunk of 30 adds 10 and sets full, which tells this stop apart from a real write error.
std::size_t Collect(char* data, std::size_t size, std::size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    const std::size_t bytes = size * count;
    std::size_t take = bytes;
    if (sink->max_bytes != 0) take = std::min(take, sink->max_bytes - sink->body->size());
    sink->body->append(data, take);
    if (take < bytes) sink->full = true;
    return take;  // a short count stops the transfer
}

// The flag lets one thread run the set-up while others that arrive meanwhile wait for it to
// finish.
void InitialiseCurlOnce() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

HttpGetResult HttpGet(const std::string& url, const HttpGetOptions& options) {
    InitialiseCurlOnce();
    HttpGetResult result;
    std::unique_ptr<CURL, void (*)(CURL*)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) {
        result.status = HttpGetStatus::SessionFailed;
        return result;
    }
    Sink sink{&result.body, options.max_bytes};
    std::unique_ptr<curl_slist, void (*)(curl_slist*)> headers(nullptr, curl_slist_free_all);
    if (options.bypass_caches) {
        headers.reset(curl_slist_append(nullptr, "Cache-Control: no-cache"));
        // Appending returns the same head, so ownership is released first; otherwise reset would
        // free the list it has just been given.
        headers.reset(curl_slist_append(headers.release(), "Pragma: no-cache"));
    }
    CURL* handle = curl.get();
    curl_easy_setopt(handle, CURLOPT_URL, url.c_str());
    curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, options.connect_timeout_ms);
    curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, options.total_timeout_ms);
    curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(handle, CURLOPT_WRITEDATA, &sink);
    if (!options.user_agent.empty()) curl_easy_setopt(handle, CURLOPT_USERAGENT, options.user_agent.c_str());
    if (headers) curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(handle);
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &result.http_code);
    const bool answered = result.http_code != 0;
    // A stop by the size limit counts as Ok, and so does a failure after a response code came in;
    // the body then holds what had arrived. OpenFailed is left for transfers without any response.
    result.status = (code == CURLE_OK || (sink.full && code == CURLE_WRITE_ERROR) || answered) ? HttpGetStatus::Ok
                                                                                               : HttpGetStatus::OpenFailed;
    return result;
}

}  // namespace platform
