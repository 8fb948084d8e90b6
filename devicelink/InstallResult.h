#pragma once

#include <string>
#include <string_view>

namespace devicelink {

// How an install ended (see InstallResultOf): the package manager's yes or no, no answer at
// all, or adb's own failure before the tablet was asked (the local file, no tablet, the
// transfer broke).
enum class InstallVerdict { Installed, Refused, NoAnswer, FileUnreadable, NoDevice, TransferBroken };

struct InstallResult {
    InstallVerdict verdict = InstallVerdict::NoAnswer;
    // The package manager's reason for a refusal as it names it ("INSTALL_FAILED_OLDER_SDK");
    // empty for the other verdicts.
    std::string reason;
};

// adb's verdict on an install, from its result line: the last line that is "Success" by
// itself, or that holds "Failure [REASON]" (also as "adb: failed to install …: Failure [...]").
// Installed: "Success", or the reason INSTALL_FAILED_ALREADY_EXISTS; Refused: any other reason
// (the tablet's package manager said no). Without a result line, adb's own error line tells
// FileUnreadable ("cannot stat", "failed to open", "No such file"), NoDevice ("no devices",
// "device … not found") and TransferBroken ("failed to copy", "protocol fault"); anything else
// is NoAnswer (adb, its server or the tablet did not answer, or the time limit ended it). The
// word anywhere else (a pushed "Success.apk", a package "com.Success.x") decides nothing.
InstallResult InstallResultOf(std::string_view output);
inline InstallVerdict InstallVerdictOf(std::string_view output) { return InstallResultOf(output).verdict; }
inline bool IsInstalledOutput(std::string_view output) { return InstallVerdictOf(output) == InstallVerdict::Installed; }

// The text of adb's own failures (FileUnreadable, NoDevice, TransferBroken) as a string number;
// 0 for the others.
int AdbFailureString(InstallVerdict verdict);
// Why an install failed, in the user's words and with what they can do: a refusal's reason
// from the table of the package manager's reasons (an unknown one named by its code), adb's
// own failures by AdbFailureString. Empty for Installed and NoAnswer, which each window
// words itself.
std::string InstallFailureText(const InstallResult& result);

}  // namespace devicelink
