/*
 * Checks the tables that lead from an encoding name to a code page and on to an iconv converter,
 * then the conversion to UTF-16 built on them. The UTF-8 test and the table of named character
 * references are checked separately.
 */
#include <gtest/gtest.h>
#include <iconv.h>

#include "xml/XmlEncodings.h"
#include "xml/XmlReferences.h"

namespace {

TEST(EncodingTableTest, NamesMapToCodePages) {
    // The exact count catches an entry lost or added by accident; it must change together with the
    // table.
    EXPECT_EQ(xml::EncodingNameCount(), 365u);
    // Names are not trimmed: "cp1256 " is known with its trailing space, while "utf-8 " is not.
    // Zero stands for an unknown name.
    struct Case {
        const char* name;
        int code_page;
    } cases[] = {
        {"GB2312", 936},     {"gbk", 936},          {"UTF-8", 65001},      {"utf8", 65001},   {"Big5", 950},
        {"shifft_jis", 932}, {"ISO-8859-1", 28591}, {"cp1256 ", 1256},     {"cp1256", 1256},  {"x_chinese-eten", 20002},
        {"x-mac-croatian", 10082}, {"iso-4873:1986", 54936}, {"_iso-2022-jp$sio", 50222}, {"cp500", 775},
        {"utf-32", 12000},   {"nonsense", 0},       {"", 0},               {"utf-8 ", 0},
    };
    for (const auto& c : cases) EXPECT_EQ(xml::CodePageOfName(c.name), c.code_page) << c.name;
    EXPECT_EQ(xml::CodePageOfName(std::string(120, 'a')), 0);
}

TEST(EncodingTableTest, EveryNamedConverterExists) {
    for (int code_page = 0; code_page < 66000; ++code_page) {
        const char* name = xml::ConverterOfCodePage(code_page);
        // Null marks a number without a converter, which is no failure here.
        if (!name) continue;
        const iconv_t converter = ::iconv_open("UTF-16LE", name);
        // iconv_open reports failure as -1 cast to iconv_t, not as null, and that value must not
        // be passed to iconv_close.
        EXPECT_NE(converter, reinterpret_cast<iconv_t>(-1)) << code_page << " " << name;
        if (converter != reinterpret_cast<iconv_t>(-1)) ::iconv_close(converter);
    }
}

TEST(EncodingTableTest, ConvertsAndReplacesWhatItCannot) {
    EXPECT_EQ(xml::ConvertToUtf16("\xD6\xD0\xCE\xC4", "gb2312"), u"中文");
    EXPECT_EQ(xml::ConvertToUtf16("caf\xE9", "latin1"), u"café");
    // The literal is split because a hex escape would otherwise take the following b as another
    // digit.
    EXPECT_EQ(xml::ConvertToUtf16("a\x80" "b", "us-ascii"), u"a\xFFFD" "b");
    EXPECT_EQ(xml::ConvertToUtf16("\xD6", "gbk"), u"\xFFFD");  // cut sequence at the end
    EXPECT_EQ(xml::ConvertToUtf16("x", "x-iscii-de"), u"x");  // no converter: read as UTF-8
    // "UTF-32" is read low byte first: 2D 4E 00 00 is U+4E2D, and 00 F6 01 00 is U+1F600, which
    // needs a surrogate pair. The explicit length keeps the zero bytes in the string.
    EXPECT_EQ(xml::ConvertToUtf16(std::string("\x2D\x4E\0\0\x00\xF6\x01\0", 8), "UTF-32"), u"中\xD83D\xDE00");
    EXPECT_EQ(xml::ConvertToUtf16(std::string("\0\0\x4E\x2D", 4), "UTF-32BE"), u"中");
}

TEST(EncodingTableTest, Utf8TestFollowsLeadBytes) {
    struct Case {
        std::string bytes;
        bool passes;
    } cases[] = {
        {"plain ascii", true},
        {"\xE4\xB8\xAD", true},
        {"\xE4\xB8", false},               // cut
        {"\xC3" "a", false},                // follower below 0x80
        {"\xF8\x80\x80\x80\x80", false},    // lead with 0x20, 0x10 and 0x08 set
        {std::string("ok\0\xFF", 4), true}, // stops at a zero byte
        {"\x80\x80", true},                 // a stray follower leads a two-byte sequence
    };
    // The lead byte sets how many followers must come: E4 asks for two, so E4 B8 AD passes and E4
    // B8 fails.
    for (const auto& c : cases) EXPECT_EQ(xml::PassesUtf8Test(c.bytes), c.passes) << c.bytes;
}

TEST(NamedReferenceTest, TableAndCaseRules) {
    EXPECT_EQ(xml::NamedReferenceCount(), 253u);
    EXPECT_EQ(xml::NamedReference(u"apos"), U'\'');
    EXPECT_EQ(xml::NamedReference(u"Dagger"), U'\x2021');
    EXPECT_EQ(xml::NamedReference(u"dagger"), U'\x2020');
    // An exact match is tried before case is ignored, which is why "dagger" and "Dagger" differ
    // above.
    EXPECT_EQ(xml::NamedReference(u"DAGGER"), U'\x2021');  // capital form of the pair first
    EXPECT_EQ(xml::NamedReference(u"NBSP"), U'\xA0');
    // A mere beginning of a known name does not match.
    EXPECT_FALSE(xml::NamedReference(u"nbs"));
}

}  // namespace
