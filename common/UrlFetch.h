#pragma once

#include <atomic>
#include <string>

#include "platform/Http.h"

namespace common {

// The suite's small requests to its servers: its agent text, at most 10239 bytes of reply,
// fresh copies only, bounded waits.
platform::HttpOptions SmallRequestOptions();

inline constexpr int kFetchOpenFailed = 979;
inline constexpr std::size_t kFetchSmallMaxBytes = 10239;

// One small GET: 0 with at most 10239 bytes of the reply in body, or 979 when the address
// could not be opened. When no session can be set up at all: 0 and an empty body. Once
// `abort` is set the transfer ends within about a second.
int FetchUrlSmall(const std::string& url, std::string& body, std::atomic<bool>* abort = nullptr);

}  // namespace common
