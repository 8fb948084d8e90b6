#pragma once

#include <string>

namespace usage {

inline constexpr int kPostFailed = 176;
inline constexpr int kPostReplyError = 182;
inline constexpr int kNoInternetSession = 19;
inline constexpr int kSendFailed = 55;

inline constexpr int kStatExitWaitMs = 2000;

// Reports a usage event to the statistics server on a short-lived thread of its own; returns
// 0 at once. A failure loses the event.
int SendStatEvent(const std::string& event_name);
// At exit: asks the events still being sent to give up and waits for them at most
// timeout_ms, so that no send is inside the network library when the process ends. True
// when none is left running.
bool FinishStatEvents(int timeout_ms = kStatExitWaitMs);

// What an event carries into its thread, taken when it is sent: the thread then touches
// nothing that the program may be tearing down.
struct StatEvent {
    std::string name;
    std::string payload;
    std::string cfg_path;
    std::string version;
};
StatEvent MakeStatEvent(const std::string& event_name);
// What that thread does: reads the server settings and posts.
void StatEventThread(const StatEvent& event);

// 0 sent and answered, 176 the POST failed, 182 the reply holds "error".
int PostStatistics(const std::string& api_path, const StatEvent& event, const std::string& server_url);
// 0 sent (reply: at most 10239 bytes), 19 no session, 55 not sent.
int HttpPostForm(const std::string& url, const std::string& body, std::string& reply);

// The body of a statistics POST, exactly as the server expects it; the one form value has its
// '%', '&' and '+' percent-encoded, so a device text cannot add or change form fields.
std::string StatisticsBody(const std::string& mac, unsigned lang, const std::string& event_name, const std::string& payload,
                           const std::string& version);
// The connected tablet as the events describe it; the connection flow tells it whenever a
// tablet answered (an empty mode: none known yet).
struct ReportedDevice {
    std::string mode, manufacturer, mac_address;
};
void SetReportedDevice(ReportedDevice device);
// The device payload, or "" (no device known yet, or the start event).
std::string EventPayload(const std::string& event_name);
// The caption from its last "v" on (else its last "V", else whole): "V02.03.00".
std::string VersionOfCaption(const std::string& caption);
// The PC's adapter address as "XX-XX-XX-XX-XX-XX", "" when there is none.
std::string GetPcMacAddress();
// '%', '&' and '+' as %25, %26 and %2B: what a form body must not carry raw.
std::string FormValueEscape(const std::string& text);

}  // namespace usage
