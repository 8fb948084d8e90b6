#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform {

// "Content-Range: bytes first-last/total" of a reply ("*" total: none).
struct ContentRange {
    std::int64_t first = 0;
    std::int64_t last = 0;
    std::optional<std::int64_t> total;
};

// What a reply said before its body: the final one, after any redirects.
struct HttpReplyHead {
    long status = 0;
    std::optional<std::int64_t> content_length;
    std::optional<ContentRange> content_range;
    bool unsatisfiable_total_known = false;  // a 416's "bytes */total"
    std::int64_t unsatisfiable_total = 0;
    std::string etag;           // as sent, quotes and a weak "W/" included; empty: none
    std::string last_modified;  // as sent; empty: none
};

// Takes one line of a reply's head (its line end included or not) into `head`: a status line
// ("HTTP/…") starts a new head (after a redirect or a 100) with its code, and Content-Length,
// Content-Range, ETag and Last-Modified are read (names in any case); a value that does not
// read as its header's form is left out. Other lines change nothing.
void ReadReplyHeaderLine(std::string_view line, HttpReplyHead& head);

}  // namespace platform
