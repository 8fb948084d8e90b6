/*
 * Checks the pure text helpers behind Refresher's windows: whether the arguments ask for the
 * already-current message, how a version is put into the prompt, and how sizes and progress are
 * worded. No window or server is needed.
 */
#include "updater/RefresherTexts.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

TEST(RefresherTexts, ReportWhenCurrentLooksAtTheArgumentsOnly) {
    const std::vector<std::pair<std::vector<std::string>, bool>> cases = {
        {{}, false},
        {{"/s"}, true},
        {{"/S"}, true},
        {{"x/silent"}, true},          // inside a word counts
        {{"-s", "s"}, false},
        {{"/x", "A/SB"}, true},
    };
    for (const auto& [arguments, expected] : cases) EXPECT_EQ(updater::ReportWhenCurrent(arguments), expected) << arguments.size();
}

TEST(RefresherTexts, ThePromptReplacesTwoStringsAndNothingElse) {
    EXPECT_EQ(updater::NewVersionPrompt("发现新版本%s，是否更新到%s？", "2.4.0"), "发现新版本2.4.0，是否更新到2.4.0？");
    // The first two %s are filled; the third and the other specifiers stay as they are, so the
    // text is never used as a real format string.
    EXPECT_EQ(updater::NewVersionPrompt("%d %n %s %s %s %x", "9"), "%d %n 9 9 %s %x");
    EXPECT_EQ(updater::NewVersionPrompt("", "9"), "");
    EXPECT_EQ(updater::NewVersionPrompt("100%", "9"), "100%");
}

TEST(RefresherTexts, SizesAndPercents) {
    // Below 1048576 bytes the size is in whole K, rounded down: 50 / 1024 gives 0.
    EXPECT_EQ(updater::PackageSizeText(50), "安装包大小0 K");
    EXPECT_EQ(updater::PackageSizeText(1048575), "安装包大小1023 K");
    EXPECT_EQ(updater::PackageSizeText(1048576), "安装包大小1.00M");
    EXPECT_EQ(updater::PackageSizeText(67108864), "安装包大小64.00M");
    // Percentages round down, 512 of 1000 giving 51, and a total of 0 gives 0 instead of dividing.
    const std::vector<std::pair<std::pair<std::uint64_t, std::uint64_t>, int>> percents = {
        {{0, 50}, 0}, {{25, 50}, 50}, {{50, 50}, 100}, {{0, 0}, 0}, {{512, 1000}, 51}, {{1000, 1000}, 100}, {{7, 99}, 7},
    };
    for (const auto& [sizes, percent] : percents)
        EXPECT_EQ(updater::DownloadedPercent(sizes.first, sizes.second), percent) << sizes.first << "/" << sizes.second;
    EXPECT_EQ(updater::DownloadedText("安装包大小1 K", 0), "安装包大小1 K，已经下载0%");
}

}  // namespace
