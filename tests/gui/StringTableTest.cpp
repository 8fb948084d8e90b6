/*
 * Looks up texts by number and compares them whole, or by their start and a minimum length.
 */
#include "common/StringTable.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using common::LoadString;

TEST(StringTableTest, QuotedTextsByNumber) {
    struct Case {
        int id;
        const char* text;
    } cases[] = {
        {114, " (检查版本更新)"}, {141, "设备未连接"}, {161, "%d时%02d分%02d秒"}, {209, "正在获取设备信息，请稍候……"},
        {218, "设备已连接"},     {231, "程序包已经存在，是否重新下载？"}, {232, "用户帮助说明"},
    };
    for (const auto& c : cases) EXPECT_STREQ(LoadString(c.id), c.text) << c.id;
    // An unknown number gives an empty text, not null, which EXPECT_STREQ would tell apart.
    EXPECT_STREQ(LoadString(99), "");
}

TEST(StringTableTest, TextsGivenOnlyByTheirStartAreCompleted) {
    struct Case {
        int id;
        const char* start;
    } cases[] = {{164, "提示信息: 是否强制格式化?"}, {166, "固件文件打开失败！无法升级"}, {216, "设备连接异常，请检查后重试。"},
                 {212, "1."}, {213, "如果平板"}};
    for (const auto& c : cases) {
        const std::string text = LoadString(c.id);
        // rfind() from position 0 can match only at the start, so this is a prefix test.
        EXPECT_EQ(text.rfind(c.start, 0), 0u) << c.id;
        // Sizes are in bytes, not characters.
        EXPECT_GT(text.size(), std::string(c.start).size() + 20) << c.id;
    }
    const std::string steps = LoadString(212);
    EXPECT_NE(steps.find("7."), std::string::npos);  // the seven steps
}

}  // namespace
