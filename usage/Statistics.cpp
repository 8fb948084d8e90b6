#include "usage/Statistics.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <mutex>
#include <vector>

#include "common/AppValues.h"
#include "common/UrlFetch.h"
#include "platform/Http.h"
#include "platform/ProfileFile.h"
#include "platform/SystemIdentity.h"
#include "platform/TextCodec.h"
#include "platform/WorkerThread.h"

namespace usage {
namespace {

constexpr std::size_t kMaxEventName = 255;
constexpr const char* kFormType = "application/x-www-form-urlencoded";

// The sends in flight. Never destroyed: a send that outlived FinishStatEvents stays owned
// here until the process ends instead of being joined by a destructor at exit.
struct StatSenders {
    std::mutex lock;
    std::vector<std::unique_ptr<platform::WorkerThread>> running;
    // Atomic because requests are given its address and may read it without the lock. It therefore
    // has to outlive every send, which the heap record in Senders() ensures.
    std::atomic<bool> abort{false};
};

StatSenders& Senders() {
    static auto* senders = new StatSenders;
    return *senders;
}

std::string Setting(const std::string& cfg_path, const char* key) {
    return platform::GetPrivateProfileString("URL", key, "", common::kProfileBufferChars, cfg_path);
}

}  // namespace

std::string VersionOfCaption(const std::string& caption) {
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

// '%' has to be escaped along with the other two, or a literal "%26" in a text would be decoded to
// "&" at the far end. "a+b&c" becomes "a%2Bb%26c".
std::string FormValueEscape(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '%' || c == '&' || c == '+') {
            // Exactly '%', two hex digits and the terminator.
            char escaped[4];
            std::snprintf(escaped, sizeof escaped, "%%%02X", static_cast<unsigned char>(c));
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

std::string StatisticsBody(const std::string& mac, unsigned lang, const std::string& event_name, const std::string& payload,
                           const std::string& version) {
    return "params=" + FormValueEscape("{\"c\":{\"mac\":\"" + platform::JsonEscape(mac) + "\",\"lang\":" + std::to_string(lang) + "},\"a\":\"" +
           platform::JsonEscape(event_name) + "\",\"p\":" + (payload.empty() ? std::string("{}") : payload) + ", \"ex1\":\"" +
           platform::JsonEscape(version) + "\",\"ex2\":\"\",\"ex3\":\"\"}");
}

namespace {

std::mutex device_lock;
ReportedDevice reported_device;

}  // namespace

void SetReportedDevice(ReportedDevice device) {
    std::lock_guard guard(device_lock);
    reported_device = std::move(device);
}

std::string EventPayload(const std::string& event_name) {
    if (event_name == "StartDavira") return {};
    ReportedDevice device;
    {
        std::lock_guard guard(device_lock);
        device = reported_device;
    }
    if (device.mode.empty()) return {};
    return "{\"mac\":\"" + platform::JsonEscape(device.mac_address) + "\",\"vendor\":\"" + platform::JsonEscape(device.manufacturer) +
           "\",\"modal\":\"" + platform::JsonEscape(device.mode) + "\"}";
}

int HttpPostForm(const std::string& url, const std::string& body, std::string& reply) {
    auto options = common::SmallRequestOptions();
    options.abort = &Senders().abort;
    auto result = platform::HttpPost(url, kFormType, body, options);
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
    return reply.find("error") != std::string::npos ? kPostReplyError : 0;
}

StatEvent MakeStatEvent(const std::string& event_name) {
    const std::string name = event_name.substr(0, kMaxEventName);
    return {name, EventPayload(name), common::App().CfgPath, VersionOfCaption(common::App().ProductCaption)};
}

void StatEventThread(const StatEvent& event) {
    PostStatistics(Setting(event.cfg_path, "StatisticAPI"), event, Setting(event.cfg_path, "StatisticServer"));
}

// MakeStatEvent sits in the lambda's init-capture, so it runs here, before the thread exists, and
// the worker owns its copy.
int SendStatEvent(const std::string& event_name) {
    auto& senders = Senders();
    std::lock_guard guard(senders.lock);
    // Drops the senders that have already ended, without waiting, so the list does not grow with
    // every event sent.
    std::erase_if(senders.running, [](const auto& sender) { return sender->JoinFor(0); });
    // No thread: the event is lost, as any failed event is.
    if (auto sender = platform::WorkerThread::Start([event = MakeStatEvent(event_name)] {
            StatEventThread(event);
            return 0u;
        }))
        senders.running.push_back(std::move(sender));
    return 0;
}

// Holds the lock for the whole wait, so SendStatEvent cannot add a sender meanwhile.
bool FinishStatEvents(int timeout_ms) {
    auto& senders = Senders();
    std::lock_guard guard(senders.lock);
    // Set before the wait, so that running sends can stop early instead of using up the time.
    senders.abort = true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    std::erase_if(senders.running, [&](const auto& sender) {
        // All senders share one deadline: with 2000 ms, a first one that takes 1500 leaves 500 for
        // the next. Once it has passed, the rest are only polled with 0.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        return sender->JoinFor(static_cast<int>(std::max<long long>(left, 0)));
    });
    if (!senders.running.empty()) return false;
    // Cleared only when no sender is left, so events can be sent again. After a timeout it stays
    // set, for the sends still running and for later ones.
    senders.abort = false;
    return true;
}

}  // namespace usage
