#include "devicelink/InstallResult.h"

#include <algorithm>
#include <initializer_list>

#include "common/StringTable.h"
#include "platform/TextCodec.h"

namespace devicelink {
namespace {

constexpr std::string_view kAlreadyExists = "INSTALL_FAILED_ALREADY_EXISTS";
constexpr int kUnknownReason = 477;  // "平板拒绝安装（%s）。"

// The package manager's reasons (Android's PackageManager codes and the vendors' own) and their
// sentences; a reason ending in '_' stands for every reason it begins. (ALREADY_EXISTS counts
// as installed: the package is there.)
struct ReasonText {
    std::string_view reason;
    int text;
};
constexpr ReasonText kReasonTexts[] = {
    {"INSTALL_FAILED_USER_RESTRICTED", 465},
    {"INSTALL_FAILED_VERSION_DOWNGRADE", 466},
    {"INSTALL_FAILED_UPDATE_INCOMPATIBLE", 467},
    {"INSTALL_FAILED_INCONSISTENT_CERTIFICATES", 467},
    {"INSTALL_FAILED_SHARED_USER_INCOMPATIBLE", 467},
    {"INSTALL_FAILED_INSUFFICIENT_STORAGE", 468},
    {"INSTALL_FAILED_NO_MATCHING_ABIS", 469},
    {"INSTALL_FAILED_CPU_ABI_INCOMPATIBLE", 469},
    {"INSTALL_FAILED_OLDER_SDK", 470},
    {"INSTALL_FAILED_MISSING_SPLIT", 471},
    {"INSTALL_FAILED_TEST_ONLY", 472},
    {"INSTALL_FAILED_DUPLICATE_PERMISSION", 473},
    {"INSTALL_FAILED_CONFLICTING_PROVIDER", 474},
    {"INSTALL_FAILED_ABORTED", 475},
    {"INSTALL_FAILED_USER_CANCELLED", 475},
    {"INSTALL_FAILED_INVALID_APK", 476},
    {"INSTALL_PARSE_FAILED_", 476},
};

}  // namespace

InstallResult InstallResultOf(std::string_view output) {
    constexpr std::string_view kFailure = "Failure [";
    InstallResult result;
    auto adb_failure = InstallVerdict::NoAnswer;
    const auto holds = [](std::string_view line, std::initializer_list<std::string_view> words) {
        return std::any_of(words.begin(), words.end(), [&](std::string_view word) { return line.find(word) != std::string_view::npos; });
    };
    while (!output.empty()) {
        std::string_view line = platform::TakeLine(output);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line == "Success") {
            result = {InstallVerdict::Installed, {}};
        } else if (const auto at = line.find(kFailure); at != std::string_view::npos) {
            std::string_view reason = line.substr(at + kFailure.size());
            reason = reason.substr(0, reason.find_first_of(":]"));
            while (!reason.empty() && reason.back() == ' ') reason.remove_suffix(1);
            result = reason == kAlreadyExists ? InstallResult{InstallVerdict::Installed, {}} : InstallResult{InstallVerdict::Refused, std::string(reason)};
        } else if (line.starts_with("adb: error:") || line.starts_with("error:") || line.starts_with("adb: failed to")) {
            // A copy that failed on the tablet's side names the file too: it is asked first.
            if (holds(line, {"failed to copy", "protocol fault", "connection reset", "closed"}))
                adb_failure = InstallVerdict::TransferBroken;
            else if (holds(line, {"cannot stat", "failed to open", "No such file", "Permission denied", "cannot read"}))
                adb_failure = InstallVerdict::FileUnreadable;
            else if (holds(line, {"no devices", "not found", "device offline", "no emulators"}))
                adb_failure = InstallVerdict::NoDevice;
        }
    }
    if (result.verdict == InstallVerdict::NoAnswer) result.verdict = adb_failure;
    return result;
}

int AdbFailureString(InstallVerdict verdict) {
    switch (verdict) {
        case InstallVerdict::FileUnreadable: return 451;
        case InstallVerdict::NoDevice: return 452;
        case InstallVerdict::TransferBroken: return 453;
        default: return 0;
    }
}

std::string InstallFailureText(const InstallResult& result) {
    if (const int adb_failure = AdbFailureString(result.verdict)) return common::LoadString(adb_failure);
    if (result.verdict != InstallVerdict::Refused) return {};
    for (const auto& [reason, text] : kReasonTexts) {
        if (reason.ends_with('_') ? std::string_view(result.reason).starts_with(reason) : result.reason == reason)
            return common::LoadString(text);
    }
    return common::LoadString(kUnknownReason, result.reason.empty() ? "?" : result.reason);
}

}  // namespace devicelink
