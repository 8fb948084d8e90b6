/*
 * Pins how the XML reader loads a file, moves through it and reports trouble. A load finds the
 * encoding, converts the text to UTF-16, parses it and writes a log, and the elements stay
 * reachable even when the load returns false. Navigation is a cursor: FindNext moves along one
 * level, Enter goes down and Leave goes back up, and the getters read the element the cursor is
 * on. Two parameterised suites run tables of markup errors and of encodings through the same
 * steps, comparing the log as well as the elements.
 */
#include "xml/XmlDoc.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/TempFolder.h"

namespace {

using xml::CXmlDoc;

// Loads a document from text written to a file of its own.
class XmlDocTest : public ::testing::Test {
protected:
    bool Load(const std::string& bytes) {
        testsupport::WriteFile(folder / "doc.xml", bytes);
        return doc.LoadFile(folder / "doc.xml");
    }
    // Tag names reached by FindNext() at the current level, in order.
    std::vector<std::string> NamesAtLevel() {
        // Starts behind the current element and runs to the end of the level. The failing last
        // search does not move the cursor, so it stays on the last element. An element without the
        // attribute n adds an empty string.
        std::vector<std::string> names;
        while (doc.FindNext()) names.push_back(doc.GetAttribute("n"));
        return names;
    }

    testsupport::TempFolder folder;
    CXmlDoc doc;
};

// Mixes both quote styles, an empty icon and a reference in an attribute as well as in content, so
// one walk covers the differences between them.
constexpr const char* kAppList =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<appsList count=\"2\">\n"
    "  <app packageName=\"com.example.one\" label=\"第一\" versionCode=\"12\">\n"
    "    <icon>iVBORw0K&amp;GgoAAAANSUhEUg==</icon>\n"
    "  </app>\n"
    "  <app packageName='com.example.two' label=\"Two &amp; more\" versionCode=\"3\"><icon/></app>\n"
    "</appsList>\n";

TEST_F(XmlDocTest, WalksAReplyTheWayTheReadersDo) {
    ASSERT_TRUE(Load(kAppList));
    EXPECT_TRUE(doc.IsWellFormed());
    ASSERT_TRUE(doc.FindNext("appsList"));
    EXPECT_EQ(doc.GetAttribute("count"), "2");
    ASSERT_TRUE(doc.Enter());
    std::vector<std::string> seen;
    while (doc.FindNext("app")) {
        std::string line = doc.GetAttribute("packageName") + "|" + doc.GetAttribute("label") + "|" +
                           doc.GetAttribute("versionCode") + "|" + doc.GetAttribute("missing");
        // Every Enter in the loop is paired with a Leave; without it the next search for "app"
        // would run among the children of this one.
        ASSERT_TRUE(doc.Enter());
        ASSERT_TRUE(doc.FindNext("icon"));
        // Content keeps &amp; as written, while the label attribute comes back decoded as "Two &
        // more". A caller has to decode content itself.
        line += "|" + doc.GetRawContent();
        ASSERT_TRUE(doc.Leave());
        seen.push_back(line);
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"com.example.one|第一|12||iVBORw0K&amp;GgoAAAANSUhEUg==",
                                              "com.example.two|Two & more|3||"}));
    EXPECT_TRUE(doc.Leave());
    // The first Leave reached the top, and there is no level above it.
    EXPECT_FALSE(doc.Leave());
    const std::string bytes = std::to_string(std::string(kAppList).size());
    const std::string units = std::to_string(std::string(kAppList).size() - 4);  // "第一": 6 bytes, 2 units
    // The read length counts bytes of the file, the converted length counts UTF-16 units.
    EXPECT_EQ(doc.LoadLog(), "<read encoding=\"UTF-8\" length=\"" + bytes + "\"/><converted_to encoding=\"UTF-16\" length=\"" +
                                 units + "\"/>");
}

TEST_F(XmlDocTest, NavigationRules) {
    ASSERT_TRUE(Load("<r n='r'><a n='a1'><x n='x'/></a><b n='b'/><a n='a2'/><A n='A'/></r>"));
    EXPECT_FALSE(doc.Enter());  // no current element yet
    // The failed search leaves the cursor in front of the root, so the next search still finds
    // "r".
    EXPECT_FALSE(doc.FindNext("a"));  // only the root is at the top
    ASSERT_TRUE(doc.FindNext("r"));
    ASSERT_TRUE(doc.Enter());
    EXPECT_EQ(NamesAtLevel(), (std::vector<std::string>{"a1", "b", "a2", "A"}));

    // Leave remembers the child it left from; Enter goes back to it.
    ASSERT_TRUE(doc.Leave());
    EXPECT_EQ(doc.GetAttribute("n"), "r");
    // Entering again does not start at the first child. The cursor is back on A, the last one, so
    // the search for "a" below finds nothing although two stand before it.
    ASSERT_TRUE(doc.Enter());
    EXPECT_EQ(doc.GetAttribute("n"), "A");
    EXPECT_FALSE(doc.FindNext("a"));

    // Loading again drops the remembered positions, so the walk starts in front of the root.
    ASSERT_TRUE(Load("<r n='r'><a n='a1'><x n='x'/></a><b n='b'/><a n='a2'/><A n='A'/></r>"));
    ASSERT_TRUE(doc.FindNext("r"));
    ASSERT_TRUE(doc.Enter());
    ASSERT_TRUE(doc.FindNext("a"));
    ASSERT_TRUE(doc.Enter());
    ASSERT_TRUE(doc.FindNext("x"));
    ASSERT_TRUE(doc.Leave());
    EXPECT_EQ(doc.GetAttribute("n"), "a1");
    ASSERT_TRUE(doc.FindNext("a"));  // continues after the element left
    EXPECT_EQ(doc.GetAttribute("n"), "a2");
    EXPECT_FALSE(doc.FindNext("a"));  // names are case-sensitive; navigation unchanged
    EXPECT_EQ(doc.GetAttribute("n"), "a2");
    // The argument is compared as a plain tag name; a path is not understood.
    EXPECT_FALSE(doc.FindNext("/a"));
    // Enter succeeds on an element without children. There is then no current element, so
    // attributes read as empty and the search fails.
    ASSERT_TRUE(doc.Enter());  // a2 has no children
    EXPECT_EQ(doc.GetAttribute("n"), "");
    EXPECT_FALSE(doc.FindNext());
}

TEST_F(XmlDocTest, MissingAndEmptyFiles) {
    EXPECT_FALSE(doc.LoadFile(folder / "nope.xml"));
    EXPECT_FALSE(doc.FindNext());
    // The log carries the system's error text and number, here the one for a file that does not
    // exist.
    EXPECT_EQ(doc.LoadLog(), "<file_error msg=\"No such file or directory\" n=\"2\"/>");
    EXPECT_FALSE(Load(""));
    EXPECT_FALSE(doc.FindNext());
    // An empty file can be read but has no root element, so it does not count as well-formed.
    EXPECT_FALSE(doc.IsWellFormed());
}

// One line of the markup table: a text and everything the reader should make of it.
struct MarkupCase {
    const char* text;
    // Expected both from the load itself and from IsWellFormed afterwards.
    bool well_formed;
    const char* log_part;                // must appear in the load log
    std::vector<std::string> top_level;  // attribute n of each top-level element
    std::vector<std::string> under_root; // attribute n of each child of the first element
};

// Adds the table parameter to the fixture, so the cases can use its Load and NamesAtLevel.
class MarkupTest : public XmlDocTest, public ::testing::WithParamInterface<MarkupCase> {};

TEST_P(MarkupTest, KeepsWhatItCanRecognise) {
    const MarkupCase& c = GetParam();
    EXPECT_EQ(Load(c.text), c.well_formed) << c.text;
    EXPECT_EQ(doc.IsWellFormed(), c.well_formed);
    EXPECT_NE(doc.LoadLog().find(c.log_part), std::string::npos) << doc.LoadLog();
    EXPECT_EQ(NamesAtLevel(), c.top_level);
    // NamesAtLevel has moved the first reader to the end of the top level, so a second one loads
    // the same text to look under the first element.
    CXmlDoc again;
    testsupport::WriteFile(folder / "doc.xml", c.text);
    again.LoadFile(folder / "doc.xml");
    std::vector<std::string> children;
    // With no element at all nothing is entered, and the list stays empty as the table expects.
    if (again.FindNext() && again.Enter())
        while (again.FindNext()) children.push_back(again.GetAttribute("n"));
    EXPECT_EQ(children, c.under_root) << c.text;
}

// Offsets count from the start of the text. In the second case <a n='a'> fills 0 to 8, so the open
// b stands at 9, and offset2 is 28, where </a> shows that b was never closed. Without any end tag
// offset2 is the text length, 27 in the third case, and all three elements end up at the top. In
// the last two cases v=d/> takes the slash into the value and leaves the tag open for its </c>,
// while v=d /> closes the element at once.
INSTANTIATE_TEST_SUITE_P(
    Cases, MarkupTest,
    ::testing::Values(
        MarkupCase{"<a n='1'/><b n='2'/>", false, "<root_has_sibling/>", {"1", "2"}, {}},
        // An inner element left open: it is unended, its children move up, the outer closes.
        MarkupCase{"<a n='a'><b n='b'><c n='c'/></a>", false,
                   "<unended_start_tag tagname=\"b\" offset=\"9\" offset2=\"28\"/>", {"a"}, {"b", "c"}},
        MarkupCase{"<a n='a'><b n='b'><c n='c'>", false, "offset2=\"27\"", {"a", "b", "c"}, {}},
        MarkupCase{"<a n='a'></x><b n='b'/></a>", false, "<lone_end_tag tagname=\"x\" offset=\"9\"/>", {"a"}, {"b"}},
        MarkupCase{"<a n='a'>< b/><c n='c'/></a>", false, "<first_tag_syntax offset=\"9\"/>", {"a"}, {"c"}},
        MarkupCase{"<a n='a'><!-x><c n='c'/></a>", false, "<comment_tag_syntax offset=\"9\"/>", {"a"}, {"c"}},
        MarkupCase{"<a n='a'><![x]><c n='c'/></a>", false, "<cdata_section_syntax", {"a"}, {"c"}},
        MarkupCase{"<a n='a'><!x><c n='c'/></a>", false, "<exclamation_tag_syntax", {"a"}, {"c"}},
        MarkupCase{"<!DOCTYPE a [<!-- c -->]><a n='a'/>", false, "<doctype_tag_syntax offset=\"0\"/>", {"a"}, {}},
        MarkupCase{"<a n='a'><b", false, "type=\"start_tag\" offset=\"9\"", {"a"}, {}},
        MarkupCase{"<a n='a'></a", false, "type=\"end_tag\"", {"a"}, {}},
        MarkupCase{"<a n='a'/><!-- x", false, "type=\"comment\"", {"a"}, {}},
        MarkupCase{"<a n='a'><![CDATA[x", false, "type=\"cdata_section\"", {"a"}, {}},
        MarkupCase{"<a n='a'/><?p x", false, "type=\"processing_instruction\"", {"a"}, {}},
        MarkupCase{"<!DOCTYPE a [ <!ELEMENT a ANY>", false, "type=\"document_type\"", {}, {}},
        MarkupCase{"<a n='a'/><", false, "type=\"tag\"", {"a"}, {}},
        MarkupCase{"just text", false, "<no_root_element/>", {}, {}},
        // Well-formed constructs that hold markup characters.
        MarkupCase{"<!DOCTYPE a [<!ELEMENT a ANY>]><a n='a'><![CDATA[<x n='no'>]]><!-- <y/> --><b n='b'/></a>", true,
                   "converted_to", {"a"}, {"b"}},
        MarkupCase{"<a n='a'><b n='b' v=\"x>y\"/><c n='c' v=d/>text</c></a>", true, "converted_to", {"a"}, {"b", "c"}},
        MarkupCase{"<a n='a'><b n='b' v=d /><c n='c'/></a>", true, "converted_to", {"a"}, {"b", "c"}}));

TEST_F(XmlDocTest, AttributesAndReferences) {
    // References are decoded once: &amp;lt; gives &lt; and not "<". Whatever is not a valid
    // reference stays as written, such as an unknown name, a missing semicolon or the number zero.
    // Hex 4E2D and decimal 20013 are the same character.
    ASSERT_TRUE(Load("<e d=\"dq\" s='sq' u=bare flag lt=\"&amp;lt;\" hex=\"&#x4E2D;\" dec=\"&#20013;\" unk=\"&nope;\""
                     " lower=\"&delta;\" upper=\"&Delta;\" caps=\"&DELTA;\" zero=\"&#0;\" big=\"&#x1F600;\""
                     " open=\"&amp\" long=\"&abcdefghij;\" num=\"&#X41;&#65;\" apos=\"&apos;&quot;\"/>"));
    ASSERT_TRUE(doc.FindNext("e"));
    // A bare name such as flag reads as empty, just like a missing attribute, so the two cannot be
    // told apart by value. Attribute names are case-sensitive: "D" does not find d.
    struct Case {
        const char* name;
        const char* value;
    } cases[] = {
        {"d", "dq"},         {"s", "sq"},         {"u", "bare"},          {"flag", ""},          {"missing", ""},
        {"lt", "&lt;"},      {"hex", "中"},       {"dec", "中"},          {"unk", "&nope;"},     {"lower", "δ"},
        {"upper", "Δ"},      {"caps", "Δ"},       {"zero", "&#0;"},       {"big", "😀"},         {"open", "&amp"},
        {"long", "&abcdefghij;"}, {"num", "AA"},  {"apos", "'\""},        {"D", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(doc.GetAttribute(c.name), c.value) << c.name;
}

TEST_F(XmlDocTest, RawContentIsExactlyWhatStands) {
    // The load reports failure because of v, yet the tree can still be walked, and the rest of the
    // test relies on that.
    ASSERT_TRUE(!Load("<r><a>x &amp; <b>y</b> </a><e/><u><v></u></r>"));  // v has no end tag
    ASSERT_TRUE(doc.FindNext("r"));
    ASSERT_TRUE(doc.Enter());
    ASSERT_TRUE(doc.FindNext("a"));
    // Nested tags, the reference and the trailing space all come back unchanged.
    EXPECT_EQ(doc.GetRawContent(), "x &amp; <b>y</b> ");
    ASSERT_TRUE(doc.FindNext("e"));
    EXPECT_EQ(doc.GetRawContent(), "");
    ASSERT_TRUE(doc.FindNext("u"));
    // The unended v stays inside u because </u> closes the outer element; v itself has no content.
    EXPECT_EQ(doc.GetRawContent(), "<v>");
    ASSERT_TRUE(doc.Enter());
    ASSERT_TRUE(doc.FindNext("v"));
    EXPECT_EQ(doc.GetRawContent(), "");
}

// One fixture file, where to look in it and what must be found there.
struct EncodingCase {
    const char* file;
    std::vector<std::string> path;  // element names from the top down to the one read
    const char* attribute;
    const char* value;
    // Compared for equality, so a flag set in addition fails the case too.
    std::uint32_t flags;
    // Only a part of the log, enough to show which encoding was chosen and how.
    const char* log_part;
};

class EncodingTest : public ::testing::TestWithParam<EncodingCase> {};

TEST_P(EncodingTest, ReadsTheTextInTheRightEncoding) {
    const EncodingCase& c = GetParam();
    CXmlDoc doc;
    // The load result is not checked; the attribute, the flags and the log decide.
    doc.LoadFile(std::string(XML_FIXTURES) + "/" + c.file);
    for (std::size_t i = 0; i < c.path.size(); ++i) {
        ASSERT_TRUE(doc.FindNext(c.path[i])) << c.file << " " << c.path[i];
        // The last element is not entered, because the attribute is read from the current one. For
        // html, body, p the walk enters html and body and stops on p.
        if (i + 1 < c.path.size()) {
            ASSERT_TRUE(doc.Enter());
        }
    }
    EXPECT_EQ(doc.GetAttribute(c.attribute), c.value) << c.file;
    EXPECT_EQ(doc.Flags(), c.flags) << c.file;
    EXPECT_NE(doc.LoadLog().find(c.log_part), std::string::npos) << doc.LoadLog();
}

// EF BF BD is the UTF-8 form of U+FFFD. Two of them in the expected value mean two bad bytes, each
// replaced on its own, while the single bad byte after "caf" leaves one. Zero bytes are dropped
// from the text and only counted in the log, so the value reads "xy".
INSTANTIATE_TEST_SUITE_P(
    Files, EncodingTest,
    ::testing::Values(
        // The mark wins over the declaration.
        EncodingCase{"utf8-bom-declares-gbk.xml", {"r"}, "a", "中文", CXmlDoc::kUtf8Mark, "<bom/><read encoding=\"UTF-8\""},
        EncodingCase{"gb2312-declared.xml", {"r"}, "a", "中文", 0, "<read encoding=\"GB2312\" length=\"54\"/>"},
        EncodingCase{"utf16le-bom.xml", {"r"}, "a", "中", CXmlDoc::kUtf16LeMark, "<nulls_removed count=\"1\"/>"},
        EncodingCase{"utf16be-bom.xml", {"r"}, "a", "中", CXmlDoc::kBigEndian, "<endian_swap/>"},
        EncodingCase{"html-meta-big5.html", {"html", "body", "p"}, "a", "中文", 0, "<read encoding=\"big5\""},
        // "<" first: UTF-8 without a test, bad bytes become replacement characters.
        EncodingCase{"invalid-utf8-lt.xml", {"r"}, "a", "\xEF\xBF\xBD\xEF\xBF\xBD", 0, "<read encoding=\"UTF-8\" length=\"11\"/><converted_to"},
        // Not "<" first: the UTF-8 test decides; failing it means the system code page (UTF-8 here).
        EncodingCase{"blank-first-not-utf8.xml", {"r"}, "a", "caf\xEF\xBF\xBD", 0, "<read encoding=\"\" length=\"14\"/><utf8_detection/>"},
        EncodingCase{"blank-first-utf8.xml", {"r"}, "a", "café", 0, "<read encoding=\"UTF-8\" length=\"15\"/><utf8_detection/>"},
        EncodingCase{"nul-bytes.xml", {"r"}, "a", "xy", 0, "<nulls_removed count=\"3\"/>"}));

}  // namespace
