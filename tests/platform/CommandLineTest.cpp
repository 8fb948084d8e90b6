#include "platform/CommandLine.h"

#include <gtest/gtest.h>

namespace {

using Args = std::vector<std::string>;

struct SplitCase {
    const char* line;
    Args expected;
};

class SplitCommandLineTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitCommandLineTest, SplitsByWindowsRules) {
    EXPECT_EQ(platform::SplitCommandLine(GetParam().line), GetParam().expected) << GetParam().line;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, SplitCommandLineTest,
    ::testing::Values(
        SplitCase{"", {}},
        SplitCase{"prog", {"prog"}},
        SplitCase{"prog  a\tb ", {"prog", "a", "b"}},
        // The program ends at the next quote and keeps backslashes as they are.
        SplitCase{"\"C:\\Program Files\\x.exe\" -path C:\\a.img", {"C:\\Program Files\\x.exe", "-path", "C:\\a.img"}},
        SplitCase{"\"/opt/my dir/adb\"install", {"/opt/my dir/adb", "install"}},
        SplitCase{"p \"a b\" c", {"p", "a b", "c"}},
        SplitCase{"p a\"b c\"d", {"p", "ab cd"}},
        SplitCase{"p \"\"", {"p", ""}},
        // Backslashes: literal unless before a quote; 2n → n and the quote opens or closes,
        // 2n+1 → n and a literal quote.
        SplitCase{"p a\\\\b", {"p", "a\\\\b"}},
        SplitCase{"p a\\\\\"b c\"", {"p", "a\\b c"}},
        SplitCase{"p a\\\"b", {"p", "a\"b"}},
        SplitCase{"p a\\\\\\\"b", {"p", "a\\\"b"}},
        SplitCase{"p \"a\\\\\" b", {"p", "a\\", "b"}},
        // Runs of quotes: every third is literal and leaves the quoted part.
        SplitCase{"p \"a\"\"b\"", {"p", "a\"b"}},
        SplitCase{"p \"a\"\" b\"", {"p", "a\"", "b"}},
        SplitCase{"p \"\"\"a\"\"\"", {"p", "\"a\""}},
        // Shell syntax has no meaning.
        SplitCase{"p a;rm -rf $(x) `y` | z", {"p", "a;rm", "-rf", "$(x)", "`y`", "|", "z"}}));

TEST(QuoteArgumentTest, RoundTripsThroughSplit) {
    for (const std::string arg : {"", "plain", "with space", "quote\"inside", "trailing\\", "back\\\\slash\" \"",
                                  "\"", "\\\"", "中文 路径", "a\"\"b", "x\\\\\\"}) {
        const auto args = platform::SplitCommandLine("prog " + platform::QuoteArgument(arg));
        ASSERT_EQ(args.size(), 2u) << arg;
        EXPECT_EQ(args[1], arg);
    }
}

TEST(QuoteArgumentTest, PlainPathsLookAsWrittenByHand) {
    EXPECT_EQ(platform::QuoteArgument("/home/u/a b.apk"), "\"/home/u/a b.apk\"");
}

}  // namespace
