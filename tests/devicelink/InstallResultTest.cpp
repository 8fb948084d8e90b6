/*
 * Feeds literal adb install output to InstallVerdictOf, IsInstalledOutput and InstallResultOf and
 * checks what they conclude. The first test fixes the verdict for each kind of output and holds
 * the yes/no helper to the same answer. The second follows a refusal further: the output becomes a
 * result holding a verdict and a reason code, and InstallFailureText turns that result into the
 * sentence for the user. Both tests are tables whose expectations print the text they failed on,
 * so a newly met adb message needs only another row.
 */
#include "devicelink/InstallResult.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// adb 29's own output (Debian's adb against the simulated tablet), end marker included.
TEST(InstallVerdictTest, TheResultLineDecides) {
    // Added to some rows only, so a verdict has to come out with or without text after the result.
    // It starts with CR LF: behind "Success\n" it leaves a line holding a lone CR, then the marker
    // line, so the result is not simply the last line.
    const std::string end = "\r\n<TEST INFO>: Child process ended\r\n";
    using devicelink::InstallVerdict;
    // INSTALL_FAILED_ALREADY_EXISTS counts as Installed, bare or with text after the code, since
    // the app is on the tablet; the other Failure rows are Refused. The word must match whole:
    // "Successful" is NoAnswer.
    struct Case {
        // The result may stand alone on its line or follow "adb: failed to install x.apk: ", so a
        // Failure cannot be looked for at the start of a line only.
        std::string output;
        InstallVerdict verdict;
    } cases[] = {
        {"Performing Push Install\nx.apk: 1 file pushed, 0 skipped. 0.9 MB/s (1693 bytes in 0.002s)\nSuccess\n" + end, InstallVerdict::Installed},
        {"Performing Push Install\nx.apk: 1 file pushed.\nFailure [INSTALL_FAILED_ALREADY_EXISTS]\n" + end, InstallVerdict::Installed},
        {"Performing Push Install\nx.apk: 1 file pushed.\nFailure [INSTALL_FAILED_INVALID_APK]\n" + end, InstallVerdict::Refused},
        // The pushed file's name and the package echo the word: only the result line counts.
        {"Performing Push Install\nSuccess.apk: 1 file pushed.\nFailure [INSTALL_FAILED_INVALID_APK]\n" + end, InstallVerdict::Refused},
        {"Performing Push Install\nx.apk: 1 file pushed.\nFailure [INSTALL_FAILED_DUPLICATE_PACKAGE: com.Success.x]\n", InstallVerdict::Refused},
        {"Success\r\n", InstallVerdict::Installed},
        {"adb: failed to install x.apk: Failure [INSTALL_FAILED_OLDER_SDK]\n", InstallVerdict::Refused},
        {"adb: failed to install x.apk: Failure [INSTALL_FAILED_ALREADY_EXISTS: Attempt to re-install]\n", InstallVerdict::Installed},
        // adb's own failures, before the tablet was asked.
        {"adb: error: cannot stat '/home/u/x.apk': No such file or directory\n", InstallVerdict::FileUnreadable},
        {"adb: error: failed to get feature set: no devices/emulators found\n", InstallVerdict::NoDevice},
        {"error: device 'SIM0001' not found\n", InstallVerdict::NoDevice},
        {"adb: error: failed to copy 'x.apk' to '/data/local/tmp/x.apk': remote Permission denied\n", InstallVerdict::TransferBroken},
        {"Performing Push Install\nadb: error: protocol fault (couldn't read status): Connection reset by peer\n", InstallVerdict::TransferBroken},
        // Nobody said yes or no: adb, its server or the tablet did not answer.
        {"error: device unauthorized.\n", InstallVerdict::NoAnswer},
        {"* daemon not running; starting now at tcp:5037\nadb: cannot connect to daemon\n" + end, InstallVerdict::NoAnswer},
        {"Performing Push Install\nx.apk: 1 file pushed.\n", InstallVerdict::NoAnswer},  // ended at its time limit
        {"", InstallVerdict::NoAnswer},
        {"Successful\n", InstallVerdict::NoAnswer},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(devicelink::InstallVerdictOf(c.output), c.verdict) << c.output;
        // The helper must be true for Installed alone. An output that ends without a result is
        // therefore not taken for an installed app.
        EXPECT_EQ(devicelink::IsInstalledOutput(c.output), c.verdict == InstallVerdict::Installed) << c.output;
    }
}

// The package manager's reason is read from its result line, and every reason the suite knows
// has its own sentence; any other is named by its code.
TEST(InstallResultTest, ARefusalIsToldInWords) {
    using devicelink::InstallVerdict;
    // Only the downgrade row carries the marker here, which shows that the reason too is read from
    // the result line and not from the end of the text.
    const std::string end = "\r\n<TEST INFO>: Child process ended\r\n";
    struct Case {
        std::string output;
        // The code runs from the opening bracket to the first colon or the closing bracket:
        // "[INSTALL_FAILED_ABORTED: User rejected permissions]" gives INSTALL_FAILED_ABORTED. A
        // bare number such as -104 is kept as it stands.
        std::string reason;
        std::string words;  // the start of the sentence
    } cases[] = {
        {"adb: failed to install x.apk: Failure [INSTALL_FAILED_USER_RESTRICTED: Install canceled by user]\n", "INSTALL_FAILED_USER_RESTRICTED", "平板不允许通过USB安装应用。请在平板的“开发者选项”中打开“USB安装”"},
        {"Failure [INSTALL_FAILED_VERSION_DOWNGRADE]\n" + end, "INSTALL_FAILED_VERSION_DOWNGRADE", "平板上已有这个应用的更新版本"},
        {"Failure [INSTALL_FAILED_UPDATE_INCOMPATIBLE: Package com.x signatures do not match previously installed version; ignoring!]\n", "INSTALL_FAILED_UPDATE_INCOMPATIBLE", "平板上已有同名的应用，但它由另一个发布者签名"},
        {"Failure [INSTALL_FAILED_INCONSISTENT_CERTIFICATES]\n", "INSTALL_FAILED_INCONSISTENT_CERTIFICATES", "平板上已有同名的应用，但它由另一个发布者签名"},
        {"Failure [INSTALL_FAILED_INSUFFICIENT_STORAGE]\n", "INSTALL_FAILED_INSUFFICIENT_STORAGE", "平板的存储空间不足"},
        {"Failure [INSTALL_FAILED_NO_MATCHING_ABIS: Failed to extract native libraries, res=-113]\n", "INSTALL_FAILED_NO_MATCHING_ABIS", "这个应用不支持本平板的处理器"},
        {"Failure [INSTALL_FAILED_OLDER_SDK: Requires newer sdk version #30 (current version is #19)]\n", "INSTALL_FAILED_OLDER_SDK", "这个应用需要更新的安卓系统"},
        {"Failure [INSTALL_FAILED_MISSING_SPLIT: Missing split for com.x]\n", "INSTALL_FAILED_MISSING_SPLIT", "安装包不完整"},
        {"Failure [INSTALL_FAILED_TEST_ONLY: installPackageLI]\n", "INSTALL_FAILED_TEST_ONLY", "这是只供开发测试的安装包"},
        {"Failure [INSTALL_FAILED_DUPLICATE_PERMISSION: Package com.x attempting to redeclare permission p already owned by com.y]\n", "INSTALL_FAILED_DUPLICATE_PERMISSION", "这个应用声明的权限与平板上另一个应用的相同"},
        {"Failure [INSTALL_FAILED_CONFLICTING_PROVIDER: Scanning Failed.: Can't install because provider name p is already used by com.y]\n", "INSTALL_FAILED_CONFLICTING_PROVIDER", "这个应用与平板上另一个应用冲突"},
        {"Failure [INSTALL_FAILED_ABORTED: User rejected permissions]\n", "INSTALL_FAILED_ABORTED", "安装在平板上被取消了"},
        {"Failure [INSTALL_PARSE_FAILED_NO_CERTIFICATES: Failed to collect certificates]\n", "INSTALL_PARSE_FAILED_NO_CERTIFICATES", "这不是有效的安卓安装包"},
        {"Failure [INSTALL_PARSE_FAILED_NOT_APK]\n", "INSTALL_PARSE_FAILED_NOT_APK", "这不是有效的安卓安装包"},
        {"Failure [INSTALL_FAILED_INVALID_APK: Split null was defined multiple times]\n", "INSTALL_FAILED_INVALID_APK", "这不是有效的安卓安装包"},
        {"Failure [INSTALL_FAILED_VENDOR_SOMETHING]\n", "INSTALL_FAILED_VENDOR_SOMETHING", "平板拒绝安装（INSTALL_FAILED_VENDOR_SOMETHING）。"},
        {"Failure [-104]\n", "-104", "平板拒绝安装（-104）。"},
    };
    for (const auto& c : cases) {
        // One result serves all three checks, because InstallFailureText works from the parsed
        // result and never sees the raw output.
        const auto result = devicelink::InstallResultOf(c.output);
        EXPECT_EQ(result.verdict, InstallVerdict::Refused) << c.output;
        EXPECT_EQ(result.reason, c.reason) << c.output;
        // Only the start is compared, so the advice later in a sentence can be reworded freely.
        // Several codes may share one sentence, as both signature conflicts do. For a code without
        // its own sentence the row expects the code inside the general one, which keeps it
        // traceable.
        EXPECT_TRUE(devicelink::InstallFailureText(result).starts_with(c.words)) << devicelink::InstallFailureText(result);
    }
    // Installed and unanswered installs have no reason; adb's own failures have their texts.
    EXPECT_EQ(devicelink::InstallResultOf("Failure [INSTALL_FAILED_ALREADY_EXISTS]\n").reason, "");
    // An install that worked leaves nothing to tell. The next check expects the same for one
    // without an answer, so a caller has to tell the two apart by the verdict, not by the missing
    // text.
    EXPECT_EQ(devicelink::InstallFailureText(devicelink::InstallResultOf("Success\n")), "");
    EXPECT_EQ(devicelink::InstallFailureText(devicelink::InstallResultOf("")), "");
    // Here the whole sentence is compared. It follows from the verdict FileUnreadable, as there is
    // no Failure line to take a reason from.
    EXPECT_EQ(devicelink::InstallFailureText(devicelink::InstallResultOf("adb: error: cannot stat 'x.apk': No such file or directory\n")),
              "安装包文件无法读取，请检查文件后重试");
}

}  // namespace
