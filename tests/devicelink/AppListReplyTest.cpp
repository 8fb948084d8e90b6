/*
 * Tests the reading of the companion's XML app list in its two uses: entry by entry through
 * AppListReader, icons included, and as a compact JSON list of package names and version numbers.
 * The fixture writes each reply to a file in a temporary folder, because both readers take a path.
 * Both leave out the companion's own package, and both tell a reply that does not load from a
 * valid list with no apps.
 */
#include "devicelink/AppListReply.h"

#include <gtest/gtest.h>
#include <json/json.h>

#include <memory>

#include "tests/support/TempFolder.h"
#include "tools/tabletsim/CompanionReplies.h"

namespace {

using devicelink::AppEntry;

std::string Reply(const std::string& apps) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<appsList>\n" + apps + "</appsList>\n";
}

// The strings go into the XML as they are, so callers escape quotes and angle brackets themselves.
std::string App(const std::string& package, const std::string& attributes, const std::string& inner = "") {
    return "<app packageName=\"" + package + "\" " + attributes + ">" + inner + "</app>\n";
}

class AppListReplyTest : public ::testing::Test {
protected:
    std::vector<AppEntry> Read(const std::string& text) {
        testsupport::WriteFile(folder / "reply.xml", text);
        devicelink::AppListReader reader;
        EXPECT_TRUE(reader.Open(folder / "reply.xml"));
        std::vector<AppEntry> entries;
        // One entry object is reused for the whole list, so Next has to clear what an app lacks,
        // or it would keep the previous app's icon or label.
        for (AppEntry entry; reader.Next(entry);) entries.push_back(entry);
        return entries;
    }
    // Gives nullopt when the reply does not load, as opposed to "[]" for a list without apps.
    std::optional<std::string> Json(const std::string& text) {
        testsupport::WriteFile(folder / "simple.xml", text);
        return devicelink::AppSimpleListJson(folder / "simple.xml");
    }
    testsupport::TempFolder folder;
};

TEST_F(AppListReplyTest, EntriesComeInTheReplysOrderWithoutTheCompanion) {
    // Holds a byte above 0x7F and control characters, so any treatment of the decoded icon as text
    // would show.
    const std::string png = "\x89PNG\r\n\x1a\n-the-rest";
    const auto entries = Read(Reply(
        App("com.b.second", R"(versionCode="7" versionName="1.7" size="1048576" label="B &quot;quoted&quot; &lt;x&gt;&#10;line")",
            "<icon>" + tabletsim::EncodeBase64(png) + "</icon>") +
        App(devicelink::kCompanionPackage, R"(versionCode="1" size="1" label="companion")") +
        App("com.a.first", R"(versionCode="x12" versionName="" size="5368709120" label="A")")));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].packageName, "com.b.second");
    // The line break is written as &#10; because XML turns a raw one inside an attribute into a
    // space.
    EXPECT_EQ(entries[0].label, "B \"quoted\" <x>\nline");
    EXPECT_EQ(entries[0].size, 1048576u);
    EXPECT_EQ(std::string(entries[0].icon.begin(), entries[0].icon.end()), png);
    EXPECT_EQ(entries[1].packageName, "com.a.first");
    // 5 * 1024^3 bytes, more than 32 bits can hold.
    EXPECT_EQ(entries[1].size, 5368709120ull);
    // "x12" does not start with a digit and counts as 0; the digits after the letter are not
    // picked out.
    EXPECT_EQ(devicelink::VersionCodeNumber(entries[1].versionCode), 0u);
    // The app before this one had an icon, so this also shows that nothing is carried over.
    EXPECT_TRUE(entries[1].icon.empty());
}

TEST_F(AppListReplyTest, IconsThatAreNoneEmptyOrTooBigGiveNoBytes) {
    // The limit applies to the decoded bytes: three above it give no icon, exactly at it the icon
    // is kept whole.
    const std::string big(devicelink::kIconBufferBytes + 3, 'x');
    const std::string just(devicelink::kIconBufferBytes, 'y');
    const auto entries = Read(Reply(App("a.none", "") + App("a.empty", "", "<icon></icon>") +
                                    App("a.big", "", "<icon>" + tabletsim::EncodeBase64(big) + "</icon>") +
                                    App("a.just", "", "<icon>" + tabletsim::EncodeBase64(just) + "</icon>") +
                                    App("a.junk", "", "<icon>!!!@@@</icon>")));
    // A bad icon costs only the icon; the app itself stays in the list.
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_TRUE(entries[0].icon.empty());
    EXPECT_TRUE(entries[1].icon.empty());
    EXPECT_TRUE(entries[2].icon.empty());  // skipped, never cut
    EXPECT_EQ(entries[3].icon.size(), devicelink::kIconBufferBytes);
    EXPECT_TRUE(entries[4].icon.empty());
}

TEST_F(AppListReplyTest, RepliesThatDoNotLoad) {
    // In turn: a closing tag cut short, well-formed XML with the wrong root, and an empty file.
    for (const std::string& text : {std::string("<appsList><app packageName=\"a\"></appsList"), std::string("<other/>"), std::string()}) {
        testsupport::WriteFile(folder / "bad.xml", text);
        devicelink::AppListReader reader;
        EXPECT_FALSE(reader.Open(folder / "bad.xml")) << text;
        EXPECT_FALSE(Json(text)) << text;
    }
    devicelink::AppListReader reader;
    EXPECT_FALSE(reader.Open(folder / "missing.xml"));
    // An empty list opens normally and yields no entries, so it is no failure.
    EXPECT_EQ(Read(Reply("")).size(), 0u);
}

// Whatever the names and versions, the list parses as JSON and says what the reply said.
TEST_F(AppListReplyTest, TheSimpleListIsAlwaysValidJson) {
    EXPECT_EQ(Json(Reply("")).value_or("?"), "[]");
    // Six apps go in and five come out, as the companion is dropped. Copied as it stands, the
    // version 1, "x": 2 would add a member to the object, and 007 is not a valid JSON number.
    // 99999999999 is above the 32-bit maximum and becomes 0 instead of being clamped, while
    // 4294967295 is that maximum and is kept.
    const auto json = Json(Reply(App("com.a", R"(versionCode="12")") + App(devicelink::kCompanionPackage, R"(versionCode="3")") +
                                 App("q&quot;uote\\back", R"(versionCode="1, &quot;x&quot;: 2")") + App("lf&#10;tab&#9;", R"(versionCode="007")") +
                                 App("big", R"(versionCode="99999999999")") + App("中文", R"(versionCode="4294967295")")));
    ASSERT_TRUE(json);
    // rfind from position 0 only matches at the start. It pins the exact spelling, key order and
    // lack of spaces, which the parsed value would not show.
    EXPECT_EQ(json->rfind("[{\"packageName\":\"com.a\",\"packageVersion\":12},", 0), 0u) << *json;
    Json::Value parsed;
    std::string errors;
    // newCharReader hands over ownership of the reader, so the unique_ptr has to delete it.
    const std::unique_ptr<Json::CharReader> reader(Json::CharReaderBuilder().newCharReader());
    ASSERT_TRUE(reader->parse(json->data(), json->data() + json->size(), &parsed, &errors)) << errors << *json;
    ASSERT_EQ(parsed.size(), 5u);
    const std::pair<const char*, unsigned> expected[] = {
        {"com.a", 12}, {"q\"uote\\back", 0}, {"lf\ntab\t", 7}, {"big", 0}, {"中文", 4294967295u},
    };
    for (unsigned i = 0; i < 5; ++i) {
        EXPECT_EQ(parsed[i]["packageName"].asString(), expected[i].first);
        // The version has to be a JSON number; asUInt alone does not state that.
        EXPECT_TRUE(parsed[i]["packageVersion"].isIntegral());
        EXPECT_EQ(parsed[i]["packageVersion"].asUInt(), expected[i].second);
    }
}

}  // namespace
