/*
 * Feeds the XML reader broken, huge, very deep and random input and checks that it still ends,
 * keeps its load log short and finds what can be found. The fixture writes the bytes to a file and
 * loads them into one reader used again and again, so each load also has to replace the state of
 * the one before.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/support/AppListReply.h"
#include "tests/support/TempFolder.h"
#include "xml/XmlDoc.h"

namespace {

using xml::CXmlDoc;

class RobustnessTest : public ::testing::Test {
protected:
    bool Load(const std::string& bytes) {
        testsupport::WriteFile(folder / "doc.xml", bytes);
        return doc.LoadFile(folder / "doc.xml");
    }
    // Visits every element depth first; returns how many were reached.
    std::size_t WalkAll() {
        // The attribute and content results are dropped on purpose; the calls make the reader
        // touch the text of every element. Each element is entered, even a childless one, and
        // depth counts the levels still to be left, so the walk needs no recursion.
        std::size_t reached = 0;
        int depth = 0;
        for (;;) {
            if (doc.FindNext()) {
                ++reached;
                doc.GetAttribute("packageName");
                doc.GetRawContent();
                doc.Enter();
                ++depth;
            } else if (depth > 0 && doc.Leave()) {
                --depth;
            } else {
                return reached;
            }
        }
    }

    testsupport::TempFolder folder;
    CXmlDoc doc;
};

TEST_F(RobustnessTest, TruncatedRepliesNeverBreakTheReader) {
    const std::string reply = testsupport::MakeAppListReply(5, 300);
    ASSERT_TRUE(Load(reply));
    EXPECT_EQ(WalkAll(), 11u);
    const std::size_t root_end = reply.rfind('>');
    // Each cut ends before the last ">", so the root is never closed and the load must fail. The
    // step of 7 moves the cut through tags, values and text without trying every length.
    for (std::size_t cut = 0; cut < root_end; cut += 7) {
        EXPECT_FALSE(Load(reply.substr(0, cut))) << cut;
        WalkAll();
    }
}

TEST_F(RobustnessTest, AFourMegabyteAttribute) {
    const std::string big(4 * 1024 * 1024, 'v');
    ASSERT_TRUE(Load("<r><e a=\"" + big + "\" b=\"after\">content</e></r>"));
    ASSERT_TRUE(doc.FindNext("r"));
    ASSERT_TRUE(doc.Enter());
    ASSERT_TRUE(doc.FindNext("e"));
    EXPECT_EQ(doc.GetAttribute("a"), big);
    // Found only if the scan gets past the four megabytes of the first value.
    EXPECT_EQ(doc.GetAttribute("b"), "after");
    EXPECT_EQ(doc.GetRawContent(), "content");  // the start tag is longer than its packed field holds
}

TEST_F(RobustnessTest, AnEndTagLongerThanItsPackedField) {
    ASSERT_TRUE(Load("<r><e>content</e" + std::string(3000, ' ') + "><f/></r>"));
    ASSERT_TRUE(doc.FindNext("r"));
    ASSERT_TRUE(doc.Enter());
    ASSERT_TRUE(doc.FindNext("e"));
    EXPECT_EQ(doc.GetRawContent(), "content");
    // The search has to continue behind the whole end tag, 3000 spaces included.
    EXPECT_TRUE(doc.FindNext("f"));
}

TEST_F(RobustnessTest, AHundredThousandNestedElements) {
    // Deep enough that code recursing once per level would risk running out of stack.
    constexpr int kDepth = 100000;
    std::string open, close;
    for (int i = 0; i < kDepth; ++i) open += "<n>";
    for (int i = 0; i < kDepth; ++i) close += "</n>";

    ASSERT_TRUE(Load(open + "<leaf/>" + close));
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_TRUE(doc.FindNext("n"));
        ASSERT_TRUE(doc.Enter());
    }
    EXPECT_TRUE(doc.FindNext("leaf"));

    // Never closed: every element is unended and ends up at the top level, in order.
    EXPECT_FALSE(Load(open + "<leaf/>"));
    std::size_t top_level = 0;
    while (doc.FindNext()) ++top_level;
    EXPECT_EQ(top_level, static_cast<std::size_t>(kDepth) + 1);
    // Each unended element could add its own log entry, so without a limit the log would grow with
    // the input.
    EXPECT_LE(doc.LoadLog().size(), 1200u);
}

TEST_F(RobustnessTest, BinaryGarbage) {
    // The length is given because the last of the 20 pieces is a zero byte, which would end a
    // plain C string.
    constexpr std::string_view kPieces("<>/=\"'!?-[]&;# aZ\x80\xFF\0", 20);
    std::string bytes;
    std::uint32_t state = 7;
    for (int i = 0; i < 200000; ++i) {
        // The fixed start value gives the same bytes on every run, so a failure can be repeated.
        // Unsigned overflow wraps by definition, and the shift uses the high bits because the low
        // bits of such a generator repeat quickly.
        state = state * 1664525u + 1013904223u;
        bytes += kPieces[(state >> 20) % kPieces.size()];
    }
    // Either result is acceptable for such input; only finishing and the log limit count.
    Load(bytes);
    WalkAll();
    EXPECT_LE(doc.LoadLog().size(), 1200u);
}

}  // namespace
