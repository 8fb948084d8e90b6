/*
 * Writes script calls as length-prefixed text and reads them back from a byte stream that may
 * break anywhere. TakeScriptCalls keeps an unfinished call in the buffer, so its caller appends
 * the next bytes and calls again.
 */
#include "updater/ScriptCalls.h"

#include <charconv>

namespace updater {
namespace {

constexpr std::size_t kMaxTexts = 8;
constexpr std::size_t kMaxTextBytes = 1 << 20;

enum class Take { Done, Incomplete, Malformed };

// A decimal number ended by '\n' at `at`, at most `limit`.
Take TakeNumber(const std::string& buffer, std::size_t& at, std::size_t limit, std::size_t& number) {
    const auto end = buffer.find('\n', at);
    // The largest limit, 1048576, has seven digits, so more than 8 bytes without a line end cannot
    // be a number still arriving.
    if (end == std::string::npos) return buffer.size() - at > 8 ? Take::Malformed : Take::Incomplete;
    const auto [stop, error] = std::from_chars(buffer.data() + at, buffer.data() + end, number);
    if (error != std::errc() || stop != buffer.data() + end || end == at || number > limit) return Take::Malformed;
    at = end + 1;
    return Take::Done;
}

}  // namespace

// The count includes the name: PromtNoVersion without arguments becomes "1\n14\nPromtNoVersion".
std::string EncodeScriptCall(const ScriptCall& call) {
    std::string out = std::to_string(call.arguments.size() + 1) + "\n";
    out += std::to_string(call.name.size()) + "\n" + call.name;
    for (const auto& argument : call.arguments) out += std::to_string(argument.size()) + "\n" + argument;
    return out;
}

std::optional<std::vector<ScriptCall>> TakeScriptCalls(std::string& buffer) {
    std::vector<ScriptCall> calls;
    std::size_t consumed = 0;
    for (;;) {
        std::size_t at = consumed, count = 0;
        Take taken = TakeNumber(buffer, at, kMaxTexts, count);
        // A call needs at least its name, which texts.front() takes below.
        if (taken == Take::Done && count == 0) taken = Take::Malformed;
        std::vector<std::string> texts;
        while (taken == Take::Done && texts.size() < count) {
            std::size_t length = 0;
            taken = TakeNumber(buffer, at, kMaxTextBytes, length);
            if (taken != Take::Done) break;
            if (buffer.size() - at < length) {
                taken = Take::Incomplete;
                break;
            }
            texts.push_back(buffer.substr(at, length));
            at += length;
        }
        // Calls already decoded in this pass are dropped too, and the buffer stays unchanged.
        if (taken == Take::Malformed) return std::nullopt;
        if (taken == Take::Incomplete) break;
        calls.push_back({texts.front(), {texts.begin() + 1, texts.end()}});
        // Moves on after a whole call, so a partial one is parsed again from its count next time.
        consumed = at;
    }
    buffer.erase(0, consumed);
    return calls;
}

}  // namespace updater
