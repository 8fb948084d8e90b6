/*
 * Turns the text printed by tablet shell commands into lists and maps, with no I/O and no state
 * kept between calls. The readers share one pattern: take a line off the front of the output, drop
 * its carriage return, then keep or skip it by its shape, so messages and headings mixed into the
 * output are passed over. ReadPackageDump also carries state from line to line, because a field
 * belongs to the block header above it. TabletShellQuoted works in the other direction and
 * prepares a word for a command.
 */
#include "devicelink/PackageReplies.h"

#include <cstdlib>
#include <ctime>

#include "platform/TextCodec.h"

namespace devicelink {
namespace {

// A CR left on would become part of a path or version, as those values run to the end of the line.
std::string_view WithoutCr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

std::string_view TrimmedStart(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    return text;
}

// "key=value" at the start of an indented line, the value up to the next blank when `word`.
bool TakeValue(std::string_view line, std::string_view key, std::string& value, bool word) {
    // The '=' must follow the key directly, so "versionCode" does not match "versionCodeMajor=1".
    // The size test keeps line[key.size()] in range, and `value` stays untouched when the line
    // does not match.
    if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != '=') return false;
    std::string_view rest = line.substr(key.size() + 1);
    // "versionCode=42 minSdk=24" gives "42"; with no blank, find returns npos and the whole rest
    // is kept.
    if (word) rest = rest.substr(0, rest.find(' '));
    value = std::string(rest);
    return true;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> ReadPackagePaths(std::string_view output) {
    constexpr std::string_view kPrefix = "package:";
    std::vector<std::pair<std::string, std::string>> packages;
    while (!output.empty()) {
        const std::string_view line = WithoutCr(platform::TakeLine(output));
        if (!line.starts_with(kPrefix)) continue;
        const std::string_view rest = line.substr(kPrefix.size());
        // "package:/data/app/x==/base.apk=com.a" splits at the last '=' into the path
        // "/data/app/x==/base.apk" and the package "com.a".
        const std::size_t equals = rest.rfind('=');
        if (equals == std::string_view::npos || equals == 0 || equals + 1 == rest.size()) continue;
        packages.emplace_back(std::string(rest.substr(equals + 1)), std::string(rest.substr(0, equals)));
    }
    return packages;
}

std::map<std::string, PackageDump> ReadPackageDump(std::string_view output) {
    constexpr std::string_view kBlock = "Package [";
    std::map<std::string, PackageDump> packages;
    // Points into `packages`; std::map does not move its nodes on insertion, so it stays valid as
    // blocks are added. Null means the lines being read belong to no block that is kept.
    PackageDump* current = nullptr;
    // Blocks count in the Packages section (or with no section named yet); an updated system
    // app's factory copy under "Hidden system packages:" is not the package that runs.
    bool hidden_section = false;
    while (!output.empty()) {
        const std::string_view raw = WithoutCr(platform::TakeLine(output));
        const std::string_view line = TrimmedStart(raw);
        const std::size_t indent = raw.size() - line.size();
        if (line.starts_with(kBlock) && indent <= 2) {
            const std::size_t end = line.find(']');
            // Cleared before the skips below, so the fields of a hidden, malformed or repeated
            // block cannot land in the package before it.
            current = nullptr;
            if (end == std::string_view::npos || hidden_section) continue;
            // A package listed twice keeps its first block.
            const auto [block, added] = packages.try_emplace(std::string(line.substr(kBlock.size(), end - kBlock.size())));
            if (added) current = &block->second;
            continue;
        }
        // A line back at the left margin ends the section.
        if (indent == 0 && !line.empty()) {
            current = nullptr;
            // A later heading such as "Packages:" sets this back to false; blank lines change
            // neither the section nor the block.
            hidden_section = line.starts_with("Hidden system packages");
        }
        if (!current) continue;
        if (TakeValue(line, "versionCode", current->version_code, true) || TakeValue(line, "versionName", current->version_name, false) ||
            TakeValue(line, "codePath", current->code_path, false))
            continue;
        if (line.starts_with("splits=[")) {
            // "splits=[base, config.en]" is cut to "base, config.en" and leaves "config.en" in the
            // list.
            std::string_view names = line.substr(8);
            names = names.substr(0, names.find(']'));
            current->splits.clear();
            while (!names.empty()) {
                const std::size_t comma = names.find(',');
                const std::string_view name = TrimmedStart(names.substr(0, comma));
                if (!name.empty() && name != "base") current->splits.emplace_back(name);
                if (comma == std::string_view::npos) break;
                names.remove_prefix(comma + 1);
            }
            continue;
        }
        // The first value found stays, so a later user's time does not replace it.
        if (current->first_install.empty()) TakeValue(line, "firstInstallTime", current->first_install, false);
    }
    return packages;
}

std::map<std::string, FileFacts> ReadStatLines(std::string_view output) {
    std::map<std::string, FileFacts> facts;
    while (!output.empty()) {
        const std::string_view line = WithoutCr(platform::TakeLine(output));
        const std::size_t first = line.find(' ');
        // Only the first two blanks separate fields; the path keeps any blanks of its own.
        const std::size_t second = first == std::string_view::npos ? first : line.find(' ', first + 1);
        if (second == std::string_view::npos || second + 1 >= line.size()) continue;
        const std::string size(line.substr(0, first)), time(line.substr(first + 1, second - first - 1));
        // Digits only: this drops error messages and also signs, which strtoull would accept.
        if (size.find_first_not_of("0123456789") != std::string::npos || time.find_first_not_of("0123456789") != std::string::npos ||
            size.empty() || time.empty())
            continue;
        // "1024 1700000000 /data/a b.apk" gives "/data/a b.apk" a size of 1024 and a time of
        // 1700000000. A path listed twice keeps its last line.
        facts[std::string(line.substr(second + 1))] = {std::strtoull(size.c_str(), nullptr, 10), std::strtoll(time.c_str(), nullptr, 10)};
    }
    return facts;
}

std::map<std::string, FileFacts> ReadLsLongLines(std::string_view output) {
    std::map<std::string, FileFacts> facts;
    while (!output.empty()) {
        std::string_view line = WithoutCr(platform::TakeLine(output));
        if (!line.starts_with('-')) continue;  // folders, links, "total", errors
        // The size is the field before the date, wherever the owner columns end.
        std::string_view previous;
        while (!line.empty()) {
            const std::size_t end = std::min(line.find(' '), line.size());
            const std::string_view field = line.substr(0, end);
            // Columns may be padded with several blanks, so the run is skipped before the next
            // field.
            line = TrimmedStart(line.substr(end));
            std::tm parts{};
            const std::string date(field);
            if (field.size() == 10 && field[4] == '-' && field[7] == '-' && std::sscanf(date.c_str(), "%4d-%2d-%2d", &parts.tm_year, &parts.tm_mon, &parts.tm_mday) == 3) {
                const std::string time(line.substr(0, line.find(' ')));
                // `line` now starts at the time: in "10:00 /x" the name begins at index 6. Without
                // a time, a name or a numeric size before the date, the line yields no entry.
                if (std::sscanf(time.c_str(), "%2d:%2d", &parts.tm_hour, &parts.tm_min) != 2 || line.size() <= time.size() + 1 ||
                    previous.empty() || previous.find_first_not_of("0123456789") != std::string_view::npos)
                    break;
                // std::tm counts years from 1900 and months from 0, so 2024-01 becomes 124 and 0.
                parts.tm_year -= 1900;
                parts.tm_mon -= 1;
                facts[std::string(line.substr(time.size() + 1))] = {std::strtoull(std::string(previous).c_str(), nullptr, 10),
                                                                    static_cast<std::int64_t>(timegm(&parts))};
                break;
            }
            previous = field;
        }
    }
    return facts;
}

std::string TabletShellQuoted(std::string_view word) {
    std::string quoted = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // quote and opens it again: it's becomes 'it'\''s'. An empty word becomes '' and still counts
    // as an argument.
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace devicelink
