#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/WorkerThread.h"
#include "storeclient/StoreClient.h"

namespace storeclient {

// Store lookups of apps (FetchStoreAppInfo) on workers, so a window never waits on the store:
// one lookup per key at a time (a second click on the same app while its lookup runs is the
// same click), each result handed to the owner's window thread through `post`. Ending the
// object aborts what still runs and waits for it (a transfer ends within about a second).
class AppInfoLookups {
public:
    using Done = std::function<void(int result, const StoreAppInfo& info)>;
    // `post` runs a function on the owner's window thread, unless the owner is gone by then.
    explicit AppInfoLookups(std::function<void(std::function<void()>)> post) : post_(std::move(post)) {}
    ~AppInfoLookups();
    AppInfoLookups(const AppInfoLookups&) = delete;
    AppInfoLookups& operator=(const AppInfoLookups&) = delete;

    // Looks `appid` up for `key` and then calls `done` on the window thread; false (nothing
    // started) while a lookup for `key` runs. Window thread only.
    bool Start(const std::string& key, const std::string& appid, Done done);
    // Whether a lookup runs or its result is still on its way to the window thread.
    bool Busy() const { return !running_.empty(); }

private:
    struct Lookup {
        std::string key;
        std::unique_ptr<platform::WorkerThread> worker;
    };
    void Finished(const std::string& key);

    std::function<void(std::function<void()>)> post_;
    std::atomic<bool> abort_{false};
    std::vector<Lookup> running_;
};

}  // namespace storeclient
