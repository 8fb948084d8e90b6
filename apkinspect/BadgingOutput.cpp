/*
 * Reads values out of the text that `aapt d badging` prints, keeping no state between calls. A
 * lookup takes the first line with the wanted prefix and walks it from the left, pair by pair, so
 * a quoted value is stepped over whole before the next key is looked for. The label and icon
 * readers also use the per-locale and per-density lines, where the quoted value directly follows
 * the line's own name. One digit parser serves both version codes and icon densities.
 */
#include "apkinspect/BadgingOutput.h"

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "platform/TextCodec.h"

namespace apkinspect {
namespace {

bool IsKeyCharacter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

// True when `rest` is empty or starts with blanks and then a key and its '='.
bool EndsValue(std::string_view rest) {
    // In label='It's Time' icon='x' the text after the first apostrophe starts with "s", so start
    // is 0 and the value goes on; after the real closing quote comes " icon=", which ends it. For
    // 'Dogs' Park' the word after the blank has no '=', so that apostrophe is text too.
    const auto start = rest.find_first_not_of(' ');
    if (start == std::string_view::npos) return true;
    if (start == 0) return false;
    std::size_t at = start;
    while (at < rest.size() && IsKeyCharacter(rest[at])) ++at;
    return at > start && at < rest.size() && rest[at] == '=';
}

// The line that starts with the prefix, without its line end.
std::optional<std::string_view> LineStartingWith(std::string_view output, std::string_view prefix) {
    while (!output.empty()) {
        // TakeLine shortens the view it is given, which ends the loop; `output` is this function's
        // own copy, so the caller's view stays whole.
        const std::string_view line = platform::TakeLine(output);
        if (line.starts_with(prefix)) return line.substr(prefix.size());
    }
    return std::nullopt;
}

// One quoted value from just after its opening quote: the text and where the line goes on.
std::pair<std::string, std::size_t> QuotedValue(std::string_view line, std::size_t at) {
    std::string value;
    while (at < line.size()) {
        const char c = line[at];
        // The backslash and its follower are taken together, so an escaped quote is never tested
        // as the closing one. A backslash that ends the line has no follower and is kept as text.
        if (c == '\\' && at + 1 < line.size()) {
            const char next = line[at + 1];
            value += next == 'n' ? '\n' : next;
            at += 2;
        } else if (c == '\'' && EndsValue(line.substr(at + 1))) {
            return {value, at + 1};
        } else {
            value += c;
            ++at;
        }
    }
    return {value, at};  // no closing quote: the rest of the line
}

}  // namespace

std::optional<std::string> FindBadgingValue(std::string_view output, std::string_view line_prefix, std::string_view key) {
    const auto line = LineStartingWith(output, line_prefix);
    if (!line) return std::nullopt;
    // Each branch moves `at` forward, which is what ends this loop on malformed lines.
    for (std::size_t at = 0; at < line->size();) {
        if ((*line)[at] == ' ') {
            ++at;
            continue;
        }
        std::size_t name_end = at;
        while (name_end < line->size() && IsKeyCharacter((*line)[name_end])) ++name_end;
        if (name_end == at || name_end >= line->size() || (*line)[name_end] != '=') {
            // Not a key=value pair: on to the next blank.
            const auto blank = line->find(' ', at + 1);
            at = blank == std::string_view::npos ? line->size() : blank;
            continue;
        }
        // The name keeps its '=' and is compared whole, so "name=" does not match inside
        // "versionName=".
        const std::string_view name = line->substr(at, name_end + 1 - at);
        std::string value;
        at = name_end + 1;
        if (at < line->size() && (*line)[at] == '\'') {
            auto [quoted, next] = QuotedValue(*line, at + 1);
            value = std::move(quoted);
            at = next;
        } else {
            // An unquoted value may be empty, when a blank or the line's end comes right after the
            // '='.
            const auto blank = line->find(' ', at);
            value = std::string(line->substr(at, blank == std::string_view::npos ? std::string_view::npos : blank - at));
            at = blank == std::string_view::npos ? line->size() : blank;
        }
        // The comparison comes after the value is consumed, so a key that does not match leaves
        // `at` behind its value. Of duplicate keys the first wins.
        if (name == key) return value;
    }
    return std::nullopt;
}

BadgingIdentity ReadBadgingIdentity(std::string_view output) {
    BadgingIdentity identity;
    identity.packageName = FindBadgingValue(output, "package:", "name=").value_or("");
    // An empty versionCode='' leaves the code unset, while a text without leading digits gives 0.
    if (const auto code = FindBadgingValue(output, "package:", "versionCode="); code && !code->empty())
        identity.versionCode = VersionCodeOf(*code);
    identity.versionName = FindBadgingValue(output, "package:", "versionName=").value_or("");
    identity.label = FindBadgingValue(output, "application:", "label=").value_or("");
    identity.iconEntry = FindBadgingValue(output, "application:", "icon=").value_or("");
    return identity;
}

std::string LabelForLocale(std::string_view output, std::string_view locale) {
    // "zh-Hans-CN" is asked as "zh-CN", then "zh": aapt names a locale by language and region.
    std::vector<std::string> tags;
    const std::string language(locale.substr(0, locale.find('-')));
    const std::size_t last_dash = locale.rfind('-');
    // The middle part is dropped: "zh-Hans-CN" gives "zh-CN". A locale without a dash, or with
    // nothing after the last one, is tried by language alone.
    if (!language.empty() && last_dash != std::string_view::npos && last_dash + 1 < locale.size())
        tags.push_back(language + "-" + std::string(locale.substr(last_dash + 1)));
    if (!language.empty()) tags.push_back(language);
    // The colon and opening quote belong to the prefix, so "pt" does not match the line of
    // "pt-BR", and the value starts at position 0. A line that is found decides, even when its
    // label is empty.
    for (const auto& tag : tags)
        if (const auto line = LineStartingWith(output, "application-label-" + tag + ":'")) return QuotedValue(*line, 0).first;
    return FindBadgingValue(output, "application:", "label=").value_or("");
}

std::string IconEntryOf(std::string_view output) {
    if (auto icon = FindBadgingValue(output, "application:", "icon="); icon && !icon->empty()) return *icon;
    constexpr std::string_view kPrefix = "application-icon-";
    std::string best;
    // Starting at -1 lets a density of 0, or one without digits, still beat having no icon. Equal
    // densities keep the earlier line.
    int best_density = -1;
    while (!output.empty()) {
        const std::string_view line = platform::TakeLine(output);
        if (!line.starts_with(kPrefix)) continue;
        const std::size_t colon = line.find(":'", kPrefix.size());
        if (colon == std::string_view::npos) continue;
        const int density = VersionCodeOf(line.substr(kPrefix.size(), colon - kPrefix.size()));
        if (density > best_density) {
            best_density = density;
            best = QuotedValue(line, colon + 2).first;
        }
    }
    return best;
}

int VersionCodeOf(std::string_view text) {
    long long value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') break;
        // Capping after each digit keeps the next multiplication within long long, however long
        // the text. "2147483648" reaches 214748364 * 10 + 8 and is cut to 2147483647, where
        // further digits leave it.
        value = std::min<long long>(value * 10 + (c - '0'), std::numeric_limits<int>::max());
    }
    return static_cast<int>(value);
}

}  // namespace apkinspect
