/*
 * Reports usage events to a statistics server. SendStatEvent gathers the event on the caller's
 * thread and hands a copy to a detached thread, which reads the server and path from the settings
 * file and posts a form body holding JSON. Sending is best effort: the result codes stop at
 * StatEventThread, and the caller gets 0 either way.
 */
#include "store/Statistics.h"

#include <cstdio>
#include <thread>

#include "devicelink/ADBSocketMan.h"
#include "platform/Http.h"
#include "platform/ProfileFile.h"
#include "platform/SystemIdentity.h"
#include "shell/common/AppValues.h"
#include "shell/common/UrlFetch.h"

namespace store {
namespace {

constexpr std::size_t kMaxEventName = 255;
constexpr const char* kFormType = "application/x-www-form-urlencoded";

std::string Setting(const std::string& cfg_path, const char* key) {
    return platform::GetPrivateProfileString("URL", key, "", shell::kProfileBufferChars, cfg_path);
}

}  // namespace

std::string JsonEscape(const std::string& text) {
    std::string out;
    for (const unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string VersionOfCaption(const std::string& caption) {
    // The last small v starts the version, so "Tool v2.1" gives "v2.1". A capital V is looked for
    // only when there is no small one; without either, the whole caption is returned.
    auto at = caption.rfind('v');
    if (at == std::string::npos) at = caption.rfind('V');
    return at == std::string::npos ? caption : caption.substr(at);
}

std::string GetPcMacAddress() {
    const auto address = platform::FirstAdapterAddress();
    if (!address) return {};
    char text[24];
    std::snprintf(text, sizeof text, "%02X-%02X-%02X-%02X-%02X-%02X", (*address)[0], (*address)[1], (*address)[2],
                  (*address)[3], (*address)[4], (*address)[5]);
    return text;
}

// payload is inserted as it stands and must already be JSON, while the other strings are escaped
// here; an empty payload becomes {}.
std::string StatisticsBody(const std::string& mac, unsigned lang, const std::string& event_name, const std::string& payload,
                           const std::string& version) {
    return "params={\"c\":{\"mac\":\"" + JsonEscape(mac) + "\",\"lang\":" + std::to_string(lang) + "},\"a\":\"" +
           JsonEscape(event_name) + "\",\"p\":" + (payload.empty() ? std::string("{}") : payload) + ", \"ex1\":\"" +
           JsonEscape(version) + "\",\"ex2\":\"\",\"ex3\":\"\"}";
}

std::string EventPayload(const std::string& event_name) {
    // An empty result means no device details: for this one event, without a channel, or when the
    // device reports no mode.
    if (event_name == "StartDavira" || !devicelink::CompanionChannel) return {};
    const auto device = devicelink::CompanionChannel->GetDeviceInformation();
    if (device.mode.empty()) return {};
    return "{\"mac\":\"" + JsonEscape(device.mac_address) + "\",\"vendor\":\"" + JsonEscape(device.manufacturer) +
           "\",\"modal\":\"" + JsonEscape(device.mode) + "\"}";
}

// reply is written only when 0 is returned. Any status but the two failures counts as sent, so the
// caller has to judge the body.
int HttpPostForm(const std::string& url, const std::string& body, std::string& reply) {
    auto result = platform::HttpPost(url, kFormType, body, shell::SmallRequestOptions());
    if (result.status == platform::HttpStatus::SessionFailed) return kNoInternetSession;
    if (result.status == platform::HttpStatus::OpenFailed) return kSendFailed;
    reply = std::move(result.body);
    return 0;
}

int PostStatistics(const std::string& api_path, const StatEvent& event, const std::string& server_url) {
    const std::string body =
        StatisticsBody(GetPcMacAddress(), platform::SystemLocaleId(), event.name, event.payload, event.version);
    std::string reply;
    if (HttpPostForm(server_url + api_path, body, reply) != 0) return kPostFailed;
    // The text "error" anywhere in the reply marks the post as refused.
    return reply.find("error") != std::string::npos ? kPostReplyError : 0;
}

StatEvent MakeStatEvent(const std::string& event_name) {
    // Cut to 255 bytes first, so the payload is chosen by the same name that is sent.
    const std::string name = event_name.substr(0, kMaxEventName);
    return {name, EventPayload(name), shell::App().CfgPath, VersionOfCaption(shell::App().ProductCaption)};
}

void StatEventThread(const StatEvent& event) {
    PostStatistics(Setting(event.cfg_path, "StatisticAPI"), event, Setting(event.cfg_path, "StatisticServer"));
}

int SendStatEvent(const std::string& event_name) {
    try {
        // The event is built before the thread starts and copied into it, so the detached thread
        // keeps no reference to the caller's data.
        std::thread(StatEventThread, MakeStatEvent(event_name)).detach();
    } catch (const std::system_error&) {
        // No thread: the event is lost, as any failed event is.
    }
    return 0;
}

}  // namespace store
