#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "tools/storeserver/StoreServer.h"

namespace storeserver {

// The store of the demo and the tests on a store server: the game centre and the app market
// (/store/game.html, /store/app.html) with their script, a page of another origin's kind
// (/store/elsewhere.html, reached as "localhost"), the application query (/api/getApp?appid=N)
// over real APKs which it also serves (/apk/<file>) with their icons (/icon/<appid>.png); the
// query names each package and its size, as a store can (packageName, packSize); and a
// statistics endpoint (/stat) that keeps each body.
class SampleStore {
public:
    struct App {
        std::string appid, name, file, package;
        int kind;  // 0 game, 1 application
    };
    enum class ApiMode { Normal, Error, NotJson };

    // `apk_dir`: the built test APKs.
    SampleStore(StoreServer& server, const std::string& apk_dir);
    static const std::vector<App>& Catalogue();

    void SetApiMode(ApiMode mode);
    std::vector<std::string> StatisticBodies() const;
    // How many store pages have told the server they are complete.
    int LoadedPages() const;
    // The "URL" section of Davira.cfg that points a program at this store.
    void WriteSettings(const std::string& cfg_path) const;

private:
    // Shared with the handlers, which may outlive this object on the server's threads.
    struct State {
        std::mutex lock;
        ApiMode mode = ApiMode::Normal;
        std::vector<std::string> statistics;
        int loaded = 0;
        std::map<std::string, std::int64_t> sizes;  // of each app's package, by appid; set before any request
    };
    static Reply Query(const std::string& base, State& state, const std::string& target);
    static std::string Page(int kind);

    std::string base_;  // the server's address
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace storeserver
