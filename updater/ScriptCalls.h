#pragma once

#include <optional>
#include <string>
#include <vector>

namespace updater {

// What a script run reports to the updater: a function of the updater called by the script
// (GetPackageURL, PromtNoVersion) or a result (the product name, the newer version), with its
// text arguments. Crosses the pipe from the script runner as a count, then each text as its
// length and bytes.
struct ScriptCall {
    std::string name;
    std::vector<std::string> arguments;
    bool operator==(const ScriptCall&) const = default;
};

std::string EncodeScriptCall(const ScriptCall& call);

// Takes the whole calls from the front of `buffer`, leaving a call still arriving; nothing
// when the bytes are no calls at all (the run is then not trusted further).
std::optional<std::vector<ScriptCall>> TakeScriptCalls(std::string& buffer);

}  // namespace updater
