#include "platform/HttpReplyHead.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <string_view>

namespace {

platform::HttpReplyHead HeadOf(std::initializer_list<std::string_view> lines) {
    platform::HttpReplyHead head;
    for (const auto line : lines) platform::ReadReplyHeaderLine(line, head);
    return head;
}

TEST(HttpReplyHeadTest, StatusLines) {
    struct Case {
        std::string_view line;
        long status;
    } cases[] = {{"HTTP/1.1 206 Partial Content\r\n", 206}, {"HTTP/2 200 \r\n", 200}, {"HTTP/1.0 404\r\n", 404}, {"http/1.1 416 x", 416},
                 {"HTTP/1.1 2000 OK\r\n", 0}, {"HTTP/1.1 20x OK\r\n", 0}, {"HTTP/1.1\r\n", 0}, {"HTTP/1.1 20", 0}};
    for (const auto& c : cases) EXPECT_EQ(HeadOf({c.line}).status, c.status) << c.line;
}

TEST(HttpReplyHeadTest, ANewStatusLineStartsANewHead) {
    const auto head = HeadOf({"HTTP/1.1 302 Found\r\n", "Content-Length: 5\r\n", "ETag: \"a\"\r\n", "HTTP/1.1 200 OK\r\n",
                              "last-modified:  Sat, 02 Jan 2027 04:10:00 GMT \r\n"});
    EXPECT_EQ(head.status, 200);
    EXPECT_FALSE(head.content_length);
    EXPECT_EQ(head.etag, "");
    EXPECT_EQ(head.last_modified, "Sat, 02 Jan 2027 04:10:00 GMT");
}

TEST(HttpReplyHeadTest, LengthsAndRanges) {
    EXPECT_EQ(HeadOf({"content-length: 42\r\n"}).content_length, 42);
    for (const auto line : {"Content-Length: -1\r\n", "Content-Length: 4x\r\n", "Content-Length: 99999999999999999999\r\n"})
        EXPECT_FALSE(HeadOf({line}).content_length) << line;

    const auto part = HeadOf({"Content-Range: bytes 10-19/20\r\n"}).content_range;
    ASSERT_TRUE(part);
    EXPECT_EQ(part->first, 10);
    EXPECT_EQ(part->last, 19);
    EXPECT_EQ(part->total, 20);
    EXPECT_FALSE(HeadOf({"Content-Range: bytes 10-19/*\r\n"}).content_range->total);
    for (const auto line : {"Content-Range: bytes 10-20/20\r\n", "Content-Range: bytes 19-10/20\r\n", "Content-Range: bytes 0-1/x\r\n",
                            "Content-Range: items 0-1/2\r\n", "Content-Range: bytes 0-1\r\n"})
        EXPECT_FALSE(HeadOf({line}).content_range) << line;

    const auto unsatisfiable = HeadOf({"Content-Range: bytes */300\r\n"});
    EXPECT_TRUE(unsatisfiable.unsatisfiable_total_known);
    EXPECT_EQ(unsatisfiable.unsatisfiable_total, 300);
    EXPECT_FALSE(HeadOf({"Content-Range: bytes */*\r\n"}).unsatisfiable_total_known);
}

}  // namespace
