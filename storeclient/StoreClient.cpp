/*
 * Asks the store server about one app and turns its JSON reply into a StoreAppInfo.
 * FetchStoreAppInfo joins the address from the settings and the encoded appid, fetches the reply
 * and hands it to ReadStoreAppInfo. Failures come back as codes, and `info` is written only once
 * the reply has passed its checks.
 */
#include "storeclient/StoreClient.h"

#include <json/json.h>

#include <cstdio>
#include <memory>

#include "common/AppValues.h"
#include "common/UrlFetch.h"
#include "platform/ProfileFile.h"

namespace storeclient {

std::string UrlEncode(const std::string& text) {
    std::string out;
    // Read as unsigned, so a UTF-8 byte such as 0xE4 becomes %E4 and not a sign-extended number.
    for (const unsigned char c : text) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.' ||
            c == '~') {
            out += static_cast<char>(c);
        } else {
            // A percent sign, two hex digits and the terminating null.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", c);
            out += escaped;
        }
    }
    return out;
}

std::string StoreAppInfoAddress(const std::string& server, const std::string& api, const std::string& appid) {
    return server + api + "?appid=" + UrlEncode(appid);
}

int ReadStoreAppInfo(std::string_view reply, StoreAppInfo& info) {
    // Searched in the raw text before parsing, so an error reply need not be JSON to be
    // recognised.
    if (reply.find("error") != std::string_view::npos) return kStoreReplyError;
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value root;
    std::string errors;
    try {
        if (!reader->parse(reply.data(), reply.data() + reply.size(), &root, &errors)) return kStoreReplyNotJson;
    } catch (const Json::Exception&) {
        return kStoreReplyNotJson;  // nested deeper than the reader goes
    }
    // A reply without the three texts is as unusable as one that is not JSON.
    const Json::Value& app = root.isObject() ? root["info"] : Json::Value::nullSingleton();
    // isObject comes first, because jsoncpp rejects a member lookup on a value such as a number or
    // a list.
    if (!app.isObject() || !app["packUrl"].isString() || !app["appName"].isString() || !app["boxPicUrl"].isString())
        return kStoreReplyNotJson;
    info.packUrl = app["packUrl"].asString() + "?clientId=3";
    info.appName = app["appName"].asString();
    info.boxPicUrl = app["boxPicUrl"].asString();
    info.packageName = app["packageName"].isString() ? app["packageName"].asString() : std::string();
    // A size that is absent, not a whole number or not positive becomes 0, for unknown.
    info.packSize = app["packSize"].isInt64() && app["packSize"].asInt64() > 0 ? app["packSize"].asInt64() : 0;
    return 0;
}

int FetchStoreAppInfo(const std::string& appid, StoreAppInfo& info, std::atomic<bool>* abort) {
    const std::string& cfg = common::App().CfgPath;
    const std::string server = platform::GetPrivateProfileString("URL", "Server", "", common::kProfileBufferChars, cfg);
    const std::string api = platform::GetPrivateProfileString("URL", "getAPI", "", common::kProfileBufferChars, cfg);
    std::string reply;
    // An abort counts as a failed fetch even when the whole reply has already come.
    if (common::FetchUrlSmall(StoreAppInfoAddress(server, api, appid), reply, abort) != 0 || (abort && *abort)) return kStoreFetchFailed;
    return ReadStoreAppInfo(reply, info);
}

}  // namespace storeclient
