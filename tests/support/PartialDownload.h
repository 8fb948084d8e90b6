#pragma once

#include <cstdint>
#include <string>

#include "download/DownloadFile.h"
#include "tools/storeserver/StoreServer.h"

namespace testsupport {

// What an interrupted transfer leaves: the side file with the first `bytes` of the resource at
// `url` and what names that resource, made by a real download the server cuts after them.
inline bool LeavePartialDownload(storeserver::StoreServer& server, const std::string& url, const std::string& path, std::int64_t bytes,
                                 const char* headers = download::kStoreDownloadHeaders) {
    server.QueueFault({storeserver::Fault::CloseAfter, bytes});
    download::DownloadTimings once;
    once.maxAttempts = 1;
    return download::DownloadFile(url, path, [] { return false; }, {}, once, headers) == download::DownloadOutcome::Incomplete;
}

}  // namespace testsupport
