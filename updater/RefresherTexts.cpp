/*
 * Reads Refresher's arguments and builds the texts its windows show. The functions keep no state.
 */
#include "updater/RefresherTexts.h"

#include <algorithm>
#include <cstdio>

#include "common/SizeFormat.h"
#include "common/StringTable.h"

namespace updater {

bool ReportWhenCurrent(const std::vector<std::string>& arguments) {
    // Each argument is copied, as it is lowered in place: "/Silent" becomes "/silent" and counts.
    for (std::string argument : arguments) {
        std::transform(argument.begin(), argument.end(), argument.begin(),
                       [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c); });
        if (argument.find("/s") != std::string::npos) return true;
    }
    return false;
}

std::string NewVersionPrompt(const std::string& format, const std::string& version) {
    std::string prompt;
    int replaced = 0;
    for (std::size_t at = 0; at < format.size(); ++at) {
        if (replaced < 2 && format.compare(at, 2, "%s") == 0) {
            prompt += version;
            ++replaced;
            // Skips the "s"; the loop steps over the "%". With version 2.1, "%s %s %s" becomes
            // "2.1 2.1 %s".
            ++at;
        } else {
            prompt += format[at];
        }
    }
    return prompt;
}

std::string PackageSizeText(std::uint64_t total_bytes) {
    return common::LoadString(437) + common::FormatListSize(total_bytes);
}

int DownloadedPercent(std::uint64_t done_bytes, std::uint64_t total_bytes) {
    if (total_bytes == 0) return 0;
    // Dividing the total first keeps large counts from overflowing but rounds: at 250 of 250
    // bytes, 250 / 2 is 125, hence the cap at 100.
    const std::uint64_t percent = total_bytes < 100 ? done_bytes * 100 / total_bytes : done_bytes / (total_bytes / 100);
    return static_cast<int>(std::min<std::uint64_t>(percent, 100));
}

std::string DownloadedText(const std::string& size_text, int percent) {
    return size_text + common::LoadString(438) + std::to_string(percent) + "%";
}

}  // namespace updater
