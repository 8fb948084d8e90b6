#include "devicelink/PackageName.h"

#include <gtest/gtest.h>

#include <string>

#include "devicelink/AdbClient.h"

namespace {

TEST(PackageNameTest, AndroidsRule) {
    struct Case {
        std::string name;
        bool valid;
    } cases[] = {
        {"com.example.demo", true},
        {"android", true},  // a system package may have one part
        {"com.android.providers.settings", true},
        {"a.b_c.D9", true},
        {"com.Success.x", true},
        {"", false},
        {".com.x", false},
        {"com..x", false},
        {"com.x.", false},
        {"com.9x", false},          // a part starts with a letter
        {"com._x", false},
        {"com.x y", false},
        {"com.x;rm", false},
        {"../../etc", false},
        {"com/x", false},
        {"-r", false},
        {"com.中文", false},
        {std::string("com.a\0b", 7), false},
        {"a." + std::string(253, 'b'), true},  // 255 bytes
        {"a." + std::string(254, 'b'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(devicelink::IsValidPackageName(c.name), c.valid) << c.name;
}

// adb 29's own output (Debian's adb against the simulated tablet), end marker included.
TEST(InstallVerdictTest, TheResultLineDecides) {
    const std::string end = "\r\n<TEST INFO>: Child process ended\r\n";
    using devicelink::InstallVerdict;
    struct Case {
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
        EXPECT_EQ(devicelink::IsInstalledOutput(c.output), c.verdict == InstallVerdict::Installed) << c.output;
    }
}

}  // namespace
