#include "common/UrlFetch.h"


namespace common {
namespace {

constexpr const char* kUserAgent = " ZadaZI/1.0 ";
constexpr long kConnectTimeoutMs = 30000;
constexpr long kTotalTimeoutMs = 60000;

}  // namespace

platform::HttpOptions SmallRequestOptions() {
    platform::HttpOptions options;
    options.user_agent = kUserAgent;
    options.max_bytes = kFetchSmallMaxBytes;
    options.connect_timeout_ms = kConnectTimeoutMs;
    options.total_timeout_ms = kTotalTimeoutMs;
    options.bypass_caches = true;
    return options;
}

int FetchUrlSmall(const std::string& url, std::string& body, std::atomic<bool>* abort) {
    auto options = SmallRequestOptions();
    options.abort = abort;
    auto result = platform::HttpGet(url, options);
    // Cleared before the status test, so a failed open leaves no earlier text with the caller.
    body.clear();
    // Every other status gives 0 with whatever body came back, so 0 does not promise a complete
    // reply.
    if (result.status == platform::HttpStatus::OpenFailed) return kFetchOpenFailed;
    body = std::move(result.body);
    return 0;
}

}  // namespace common
