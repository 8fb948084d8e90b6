/*
 * Reads and edits settings files as a list of raw lines, not as a parsed tree. Both readers go
 * through LookUp, which splits the file anew on each call, finds the section and then the key in
 * it. The writer uses the same search, changes only the lines concerned and joins the rest back as
 * read. Writers in one process take turns under a shared lock, because each reads the whole file,
 * edits it and replaces it.
 */
#include "platform/ProfileFile.h"

#include <mutex>
#include <vector>

#include "platform/FileIo.h"
#include "platform/TextCodec.h"

namespace platform {
namespace {

constexpr std::string_view kLineEnd = "\r\n";
constexpr std::string_view kBlanks = " \t\r\v\f";

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(kBlanks);
    if (first == std::string_view::npos) return {};
    return text.substr(first, text.find_last_not_of(kBlanks) - first + 1);
}

std::string_view TrimRight(std::string_view text) {
    const auto last = text.find_last_not_of(kBlanks);
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

// One physical line of the file, kept with its own ending so untouched lines are written
// back exactly as they were read.
struct Line {
    std::string raw;
    // Drops a leading UTF-8 byte order mark, so a header on the file's first line is still seen as
    // starting with '['. The mark stays in raw and so survives a rewrite.
    std::string_view Content() const {
        std::string_view text(raw);
        if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.remove_suffix(1);
        return text;
    }
    // Text after the ']' is ignored, and without a ']' the rest of the line is the name: "[ Main ]
    // x" and "[Main" both give "Main".
    std::optional<std::string_view> SectionName() const {
        const std::string_view text = Trim(Content());
        if (text.empty() || text.front() != '[') return std::nullopt;
        const auto close = text.find(']');
        return Trim(text.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1));
    }
    std::string_view KeyName() const {
        const std::string_view text = Content();
        return Trim(text.substr(0, text.find('=')));
    }
    std::optional<std::string_view> Value() const {
        const std::string_view text = Content();
        const auto equals = text.find('=');
        if (equals == std::string_view::npos) return std::nullopt;
        return Trim(text.substr(equals + 1));
    }
};

// CR LF, LF and a bare CR (old Mac-made or hand-converted files) each end one line.
std::vector<Line> SplitLines(std::string_view bytes) {
    std::vector<Line> lines;
    while (!bytes.empty()) {
        // For "a\r\nb" end is 1 and the pair counts as one ending, so the first line takes 3
        // bytes; in "a\rb" it takes 2. The endings stay in the lines, so joining them gives the
        // input back.
        const auto end = bytes.find_first_of("\r\n");
        std::size_t length = bytes.size();
        if (end != std::string_view::npos)
            length = end + (bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1);
        lines.push_back({std::string(bytes.substr(0, length))});
        bytes.remove_prefix(length);
    }
    return lines;
}

std::string_view LineEndOf(const Line& line) {
    std::string_view raw(line.raw);
    if (raw.ends_with("\r\n")) return "\r\n";
    if (raw.ends_with('\n')) return "\n";
    if (raw.ends_with('\r')) return "\r";
    return {};
}

// What added lines end with: the file's own line end where it uses one kind, else CR LF.
std::string_view FileLineEnd(const std::vector<Line>& lines) {
    std::string_view kind;
    for (const auto& line : lines) {
        const std::string_view end = LineEndOf(line);
        if (end.empty()) continue;
        if (!kind.empty() && kind != end) return kLineEnd;
        kind = end;
    }
    return kind.empty() ? kLineEnd : kind;
}

struct SectionSpan {
    std::size_t header;
    std::size_t end;  // one past the last line of the section
};

// The first matching header wins; a later section of the same name is not reached. Lines above the
// first header belong to no section.
std::optional<SectionSpan> FindSection(const std::vector<Line>& lines, std::string_view section) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto name = lines[i].SectionName();
        if (!name || !EqualsIgnoreAsciiCase(*name, section)) continue;
        std::size_t end = i + 1;
        while (end < lines.size() && !lines[end].SectionName()) ++end;
        return SectionSpan{i, end};
    }
    return std::nullopt;
}

std::optional<std::size_t> FindKey(const std::vector<Line>& lines, const SectionSpan& span, std::string_view key) {
    for (std::size_t i = span.header + 1; i < span.end; ++i)
        if (EqualsIgnoreAsciiCase(lines[i].KeyName(), key)) return i;
    return std::nullopt;
}

std::optional<std::string> LookUp(std::string_view section, std::string_view key, const std::string& path) {
    const auto bytes = ReadWholeFile(path);
    if (!bytes) return std::nullopt;
    const auto lines = SplitLines(*bytes);
    const auto span = FindSection(lines, section);
    if (!span) return std::nullopt;
    const auto index = FindKey(lines, *span, key);
    if (!index) return std::nullopt;
    std::string_view value = lines[*index].Value().value_or(std::string_view{});
    // In a value that is one quote character, front and back are the same byte, so the size check
    // keeps it from being cut. Only one pair goes: ''a'' becomes 'a'.
    if (value.size() > 1 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return std::string(value);
}

bool HasLineBreakOrNul(std::string_view text) { return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos; }

// A key starting with '[' would be read back as a section header, and a ']' would end a section
// name early. Removals pass the same checks as writes.
bool IsWritable(std::string_view section, std::optional<std::string_view> key, std::optional<std::string_view> value) {
    if (Trim(section).empty() || HasLineBreakOrNul(section) || section.find(']') != std::string_view::npos) return false;
    if (key && (Trim(*key).empty() || HasLineBreakOrNul(*key) || key->find('=') != std::string_view::npos ||
                Trim(*key).front() == '['))
        return false;
    return !(value && HasLineBreakOrNul(*value));
}

std::mutex& WriteLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

std::string GetPrivateProfileString(std::string_view section, std::string_view key, std::string_view default_value,
                                    std::size_t buffer_chars, const std::string& path) {
    const auto found = LookUp(section, key, path);
    const std::string_view result = found ? std::string_view(*found) : TrimRight(default_value);
    // One unit is kept back for the terminator. Zero is handled apart, because 0 - 1 in an
    // unsigned size would wrap to a huge limit.
    return std::string(Utf16Prefix(result, buffer_chars == 0 ? 0 : buffer_chars - 1));
}

int GetPrivateProfileInt(std::string_view section, std::string_view key, int default_value, const std::string& path) {
    const auto found = LookUp(section, key, path);
    if (!found || found->empty()) return default_value;
    std::string_view text = Trim(*found);
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // Unsigned arithmetic lets too many digits wrap instead of overflowing a signed int:
    // 4294967295 comes out as -1. "-12ab" stops at the 'a' and gives -12.
    unsigned int value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        value = value * 10 + static_cast<unsigned int>(c - '0');
    }
    return static_cast<int>(negative ? 0u - value : value);
}

bool WritePrivateProfileString(std::string_view section, std::optional<std::string_view> key,
                               std::optional<std::string_view> value, const std::string& path) {
    if (!IsWritable(section, key, value)) return false;
    std::lock_guard guard(WriteLock());
    const std::string original = ReadWholeFile(path).value_or(std::string{});
    auto lines = SplitLines(original);
    const auto span = FindSection(lines, section);
    const std::string line_end(FileLineEnd(lines));

    if (!key) {
        // Removing what is not there counts as success and leaves the file unwritten.
        if (!span) return true;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(span->header), lines.begin() + static_cast<std::ptrdiff_t>(span->end));
    } else if (!value) {
        const auto index = span ? FindKey(lines, *span, *key) : std::nullopt;
        if (!index) return true;
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(*index));
    } else if (!span) {
        // A last line without an ending would run together with the new header, so it gets one
        // first.
        if (!lines.empty() && LineEndOf(lines.back()).empty()) lines.back().raw += line_end;
        lines.push_back({"[" + std::string(section) + "]" + line_end});
        lines.push_back({std::string(*key) + "=" + std::string(*value) + line_end});
    } else if (const auto index = FindKey(lines, *span, *key)) {
        const std::string_view own_end = LineEndOf(lines[*index]);
        // KeyName and own_end look into the old raw text; the right-hand side is a finished string
        // before the assignment replaces it. The key keeps its spelling from the file, not the
        // caller's.
        lines[*index].raw = std::string(lines[*index].KeyName()) + "=" + std::string(*value) +
                            std::string(own_end.empty() ? std::string_view(line_end) : own_end);
    } else {
        // After the section's last non-blank line, so blank separators stay between sections.
        std::size_t insert_at = span->end;
        while (insert_at > span->header + 1 && Trim(lines[insert_at - 1].Content()).empty()) --insert_at;
        // With a header at 3, a key at 4 and a blank line at 5, end is 6 and insert_at steps back
        // to 5. It stops just below the header, so an empty section gets the key there.
        if (LineEndOf(lines[insert_at - 1]).empty()) lines[insert_at - 1].raw += line_end;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert_at),
                     {std::string(*key) + "=" + std::string(*value) + line_end});
    }

    std::string bytes;
    for (const auto& line : lines) bytes += line.raw;
    return WriteFileAtomically(path, bytes);
}

}  // namespace platform
