#include "platform/TextCodec.h"

#include <gtest/gtest.h>

namespace {

TEST(TextCodecTest, RoundTripsAllPlanes) {
    const std::string text = "abc 中文 \xF0\x9F\x98\x80 é";
    const std::u16string wide = platform::Utf8ToUtf16(text);
    EXPECT_EQ(wide.size(), 11u);  // the emoji takes two units
    EXPECT_EQ(platform::Utf16ToUtf8(wide), text);
    EXPECT_EQ(platform::Utf16Length(text), 11u);
}

TEST(TextCodecTest, RepairsMalformedBytes) {
    const std::string replacement = "\xEF\xBF\xBD";
    EXPECT_EQ(platform::DecodeUtf8Lenient("a\xE4"), "a" + replacement);                   // cut sequence
    EXPECT_EQ(platform::DecodeUtf8Lenient("\xB8\xAD" "b"), replacement + replacement + "b");  // lone continuations
    EXPECT_EQ(platform::DecodeUtf8Lenient("\xC0\xAF"), replacement + replacement);         // overlong
    EXPECT_EQ(platform::DecodeUtf8Lenient("\xED\xA0\x80"), replacement + replacement + replacement);  // surrogate
    EXPECT_EQ(platform::Utf16ToUtf8(u"\xD800x"), replacement + "x");
}

TEST(TextCodecTest, Utf16PrefixNeverSplitsACharacter) {
    EXPECT_EQ(platform::Utf16Prefix("ab中c", 3), "ab中");
    EXPECT_EQ(platform::Utf16Prefix("a\xF0\x9F\x98\x80", 2), "a");
    EXPECT_EQ(platform::Utf16Prefix("abc", 10), "abc");
}

TEST(TextCodecTest, AsciiCaseOnly) {
    EXPECT_TRUE(platform::EqualsIgnoreAsciiCase("-PATH", "-path"));
    EXPECT_FALSE(platform::EqualsIgnoreAsciiCase("-paths", "-path"));
    EXPECT_EQ(platform::AsciiLower("AdB.EXE 中"), "adb.exe 中");
}

}  // namespace
