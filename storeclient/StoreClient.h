#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

namespace storeclient {

// What the store server says of an application (made by FetchStoreAppInfo, queued by the
// store pages with message 1224).
struct StoreAppInfo {
    std::string appName;
    std::string packUrl;    // the server's, with "?clientId=3" appended
    std::string boxPicUrl;
    std::int32_t apkType = 0;  // 0 game centre page, 1 app market page; set by the page
    // What the store promises of the package, when it says: its package name ("packageName")
    // and size in bytes ("packSize"); empty and 0 otherwise. A package that is another is
    // not installed, and a download is not let grow much past the size.
    std::string packageName;
    std::int64_t packSize = 0;
};

inline constexpr int kStoreFetchFailed = 1043;
inline constexpr int kStoreReplyError = 1050;
inline constexpr int kStoreReplyNotJson = 1059;

// Asks the store server ("Server" + "getAPI" of Davira.cfg, "?appid=<id>") about an app:
// 0 info filled, 1043 the GET failed, 1050 the reply holds "error", 1059 the reply is not
// usable JSON. Once `abort` is set the request ends within about a second (1043).
int FetchStoreAppInfo(const std::string& appid, StoreAppInfo& info, std::atomic<bool>* abort = nullptr);

// The store's reply about an app, read into `info`: 0, 1050 (it holds "error") or 1059.
int ReadStoreAppInfo(std::string_view reply, StoreAppInfo& info);
// The address FetchStoreAppInfo asks: the appid travels as one query value, whatever it holds.
std::string StoreAppInfoAddress(const std::string& server, const std::string& api, const std::string& appid);

// The query string form of a text: unreserved characters stay, everything else is %XX.
std::string UrlEncode(const std::string& text);

}  // namespace storeclient
