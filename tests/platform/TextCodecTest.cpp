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

// The UTF-8 size is worked out before the text is written: every kind of unit, in runs
// longer and shorter than the ASCII fast path, must come out exactly.
TEST(TextCodecTest, Utf16ToUtf8SizesEveryKindOfUnit) {
    const std::string replacement = "\xEF\xBF\xBD";
    const std::string ascii(37, 'a');
    struct Case {
        std::u16string wide;
        std::string narrow;
    } cases[] = {
        {u"", ""},
        {u"\u00E9" + std::u16string(37, u'a') + u"\u4E2D", "\xC3\xA9" + ascii + "\xE4\xB8\xAD"},
        {std::u16string(37, u'a') + u"\xD83D\xDE00", ascii + "\xF0\x9F\x98\x80"},
        {u"x\xD83D", "x" + replacement},           // a high surrogate at the end
        {u"\xDE00\xD83D\xD83D\xDE00", replacement + replacement + "\xF0\x9F\x98\x80"},
        {u"\u07FF\u0800\uFFFF", "\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF"},
    };
    for (const auto& c : cases) EXPECT_EQ(platform::Utf16ToUtf8(c.wide), c.narrow);
}

// Long texts are converted piece by piece: characters of every size just before, on and after
// each piece's end come out whole, in both directions.
TEST(TextCodecTest, LongTextsConvertWholeAcrossPieces) {
    const std::string emoji = "\xF0\x9F\x98\x80", han = "\xE4\xB8\xAD", accent = "\xC3\xA9";
    const std::u16string wide_tail = u"\xD83D\xDE00\u4E2D\u00E9z";
    for (const std::size_t lead : {std::size_t{4093}, std::size_t{4094}, std::size_t{4095}, std::size_t{4096}, std::size_t{8190}, std::size_t{8191}}) {
        std::string narrow(lead, 'a');
        std::u16string wide(lead, u'a');
        for (int i = 0; i < 3000; ++i) {
            narrow += emoji + han + accent + "z";
            wide += wide_tail;
        }
        EXPECT_EQ(platform::Utf8ToUtf16(narrow), wide) << lead;
        EXPECT_EQ(platform::Utf16ToUtf8(wide), narrow) << lead;
    }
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
