/*
 * Runs each store lookup on its own worker and brings the result back to the window thread, where
 * the list of running lookups is kept, so the list needs no lock.
 */
#include "storeclient/AppInfoLookups.h"

#include <algorithm>

namespace storeclient {

AppInfoLookups::~AppInfoLookups() {
    // Set before the first join, so that all workers wind down together rather than one after
    // another.
    abort_ = true;
    for (auto& lookup : running_) lookup.worker->Join();
}

bool AppInfoLookups::Start(const std::string& key, const std::string& appid, Done done) {
    if (std::any_of(running_.begin(), running_.end(), [&](const Lookup& lookup) { return lookup.key == key; })) return false;
    auto worker = platform::WorkerThread::Start([this, key, appid, done = std::move(done)] {
        StoreAppInfo info;
        const int result = FetchStoreAppInfo(appid, info, &abort_);
        if (!abort_)
            post_([this, key, result, info, done] {
                // Removed before the callback, so that `done` may start a new lookup for the same
                // key.
                Finished(key);
                done(result, info);
            });
        return 0u;
    });
    running_.push_back({key, std::move(worker)});
    return true;
}

void AppInfoLookups::Finished(const std::string& key) {
    const auto it = std::find_if(running_.begin(), running_.end(), [&](const Lookup& lookup) { return lookup.key == key; });
    if (it == running_.end()) return;
    it->worker->Join();  // it has posted this and is ending
    running_.erase(it);
}

}  // namespace storeclient
