#include "platform/HttpReplyHead.h"

#include <charconv>

#include "platform/TextCodec.h"

namespace platform {
namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualsIgnoreAsciiCase(text.substr(0, prefix.size()), prefix);
}

std::optional<std::int64_t> Number(std::string_view text) {
    text = TrimWhiteSpace(text);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) return std::nullopt;
    return value;
}

// "bytes first-last/total", "bytes first-last/*" or (for a 416) "bytes */total".
void ReadContentRange(std::string_view value, HttpReplyHead& head) {
    value = TrimWhiteSpace(value);
    if (!StartsWithNoCase(value, "bytes ")) return;
    value.remove_prefix(6);
    const auto slash = value.find('/');
    if (slash == std::string_view::npos) return;
    const std::string_view span = value.substr(0, slash), total = value.substr(slash + 1);
    const auto size = total == "*" ? std::nullopt : Number(total);
    if (TrimWhiteSpace(span) == "*") {
        if (size) {
            head.unsatisfiable_total_known = true;
            head.unsatisfiable_total = *size;
        }
        return;
    }
    const auto dash = span.find('-');
    if (dash == std::string_view::npos) return;
    const auto first = Number(span.substr(0, dash)), last = Number(span.substr(dash + 1));
    if (!first || !last || *last < *first || (size && *last >= *size) || (total != "*" && !size)) return;
    head.content_range = ContentRange{*first, *last, size};
}

// "HTTP/1.1 206 Partial Content": the three digits after the first blank; 0 otherwise.
long StatusOf(std::string_view line) {
    const auto blank = line.find(' ');
    if (blank == std::string_view::npos || line.size() < blank + 4) return 0;
    long status = 0;
    for (std::size_t at = blank + 1; at < blank + 4; ++at) {
        if (line[at] < '0' || line[at] > '9') return 0;
        status = status * 10 + (line[at] - '0');
    }
    return blank + 4 == line.size() || line[blank + 4] == ' ' || line[blank + 4] == '\r' || line[blank + 4] == '\n' ? status : 0;
}

}  // namespace

void ReadReplyHeaderLine(std::string_view line, HttpReplyHead& head) {
    if (StartsWithNoCase(line, "HTTP/")) {
        head = HttpReplyHead{};
        head.status = StatusOf(line);
    } else if (StartsWithNoCase(line, "Content-Length:")) {
        head.content_length = Number(line.substr(15));
    } else if (StartsWithNoCase(line, "Content-Range:")) {
        ReadContentRange(line.substr(14), head);
    } else if (StartsWithNoCase(line, "ETag:")) {
        head.etag = std::string(TrimWhiteSpace(line.substr(5)));
    } else if (StartsWithNoCase(line, "Last-Modified:")) {
        head.last_modified = std::string(TrimWhiteSpace(line.substr(14)));
    }
}

}  // namespace platform
