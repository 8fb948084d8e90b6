#pragma once

#include <string>

namespace shell {

inline constexpr int kFetchOpenFailed = 979;
inline constexpr std::size_t kFetchSmallMaxBytes = 10239;

// One small GET: 0 with at most 10239 bytes of the reply in body, or 979 when the address
// could not be opened. When no session can be set up at all: 0 and an empty body.
int FetchUrlSmall(const std::string& url, std::string& body);

}  // namespace shell
