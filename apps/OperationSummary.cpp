/*
 * Builds the text shown after a restore or batch install that had failures. Failures are first
 * grouped by reason, then counts make up a heading, and the first two groups follow as lines of
 * their own. NameFew shortens the names in each line.
 */
#include "apps/OperationSummary.h"

#include <algorithm>

#include "common/StringTable.h"

namespace apps {
namespace {

using common::LoadString;

enum Text {
    kNoAnswer = 351, kManyNamed = 454, kAppsCount = 455,
    kInstalledCount = 478, kNotInstalledCount = 479, kRestoredCount = 480, kNotRestoredCount = 481, kNotTried = 482, kOtherReasons = 483,
};
constexpr std::size_t kNamed = 3;
// A box shows about five lines: the reasons past these are counted, not told.
constexpr std::size_t kReasonsTold = 2;

}  // namespace

std::string NameFew(const std::vector<std::string>& names) {
    std::string named;
    for (std::size_t i = 0; i < std::min(names.size(), kNamed); ++i) named += (i ? "、" : "") + names[i];
    // The number is the total, not the remainder: five names show three and the count 5.
    if (names.size() > kNamed) named = LoadString(kManyNamed, named) + LoadString(kAppsCount, std::to_string(names.size()));
    return named;
}

std::string InstallFailureSummary(int mode, std::uint32_t succeeded, std::uint32_t not_tried,
                                  const std::vector<CToolsWorker::ItemFailure>& failures) {
    // The reasons in the order they first came, each with the items that failed for it.
    std::vector<std::pair<std::string, std::vector<std::string>>> reasons;
    for (const auto& failure : failures) {
        // An item that was answered without a reason gets an empty string, which forms a group of
        // its own and is shown as names alone.
        const std::string why = !failure.why.empty() ? failure.why : !failure.answered ? LoadString(kNoAnswer) : std::string();
        auto reason = std::find_if(reasons.begin(), reasons.end(), [&](const auto& told) { return told.first == why; });
        // The insert may move the vector's storage, so the iterator it returns replaces the old
        // one.
        if (reason == reasons.end()) reason = reasons.insert(reasons.end(), {why, {}});
        reason->second.push_back(failure.name);
    }
    std::size_t untold = 0;
    // Counts items, not reasons: groups of 5, 2, 3 and 1 items leave 3 + 1 = 4 untold.
    for (std::size_t index = kReasonsTold; index < reasons.size(); ++index) untold += reasons[index].second.size();
    std::string summary;
    // Skipped only for a single failure with nothing else to count; there is then one reason, so
    // nothing is left untold.
    if (succeeded > 0 || failures.size() > 1 || not_tried > 0) {
        const bool restore = mode == CToolsWorker::kRestore;
        summary = LoadString(restore ? kRestoredCount : kInstalledCount, std::to_string(succeeded)) +
                  LoadString(restore ? kNotRestoredCount : kNotInstalledCount, std::to_string(failures.size()));
        if (not_tried > 0) summary += LoadString(kNotTried, std::to_string(not_tried));
        if (untold > 0) summary += LoadString(kOtherReasons, std::to_string(untold));
    }
    for (std::size_t index = 0; index < std::min(reasons.size(), kReasonsTold); ++index) {
        const auto& [why, names] = reasons[index];
        summary += (summary.empty() ? "" : "\n") + NameFew(names) + (why.empty() ? "" : "：" + why);
    }
    return summary;
}

}  // namespace apps
