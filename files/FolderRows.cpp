/*
 * Picks, orders and classes the entries of a folder listing for display. ShownRows collects the
 * positions whose name passes HoldsFolded, then sorts these positions, so the entries themselves
 * are neither copied nor moved; its comparison ends in CompareNames when size or date is equal or
 * not asked for. KindOf works apart from this, by the extension that LowerExtension cuts from the
 * name.
 */
#include "files/FolderRows.h"

#include <algorithm>
#include <array>
#include <utility>

namespace files {
namespace {

using devicelink::RemoteEntry;

// A-Z only: the locale's tolower costs a call per byte, and UTF-8's bytes must stay as they are.
char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Names as people read them: case aside, a run of digits by its value.
int CompareNames(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            std::size_t a_end = i, b_end = j;
            while (a_end < a.size() && IsDigit(a[a_end])) ++a_end;
            while (b_end < b.size() && IsDigit(b[b_end])) ++b_end;
            // Leading zeros are passed over, but a run of zeros keeps its last one: "007" becomes
            // "7" and "000" becomes "0".
            std::size_t a_start = i, b_start = j;
            while (a_start + 1 < a_end && a[a_start] == '0') ++a_start;
            while (b_start + 1 < b_end && b[b_start] == '0') ++b_start;
            const std::size_t a_digits = a_end - a_start, b_digits = b_end - b_start;
            // Without leading zeros the longer run is the larger number, so no run is converted
            // and none can overflow: "2" against "10" is 1 digit against 2, so -1.
            if (a_digits != b_digits) return a_digits < b_digits ? -1 : 1;
            if (const int c = a.substr(a_start, a_digits).compare(b.substr(b_start, b_digits)); c != 0) return c < 0 ? -1 : 1;
            i = a_end;
            j = b_end;
            continue;
        }
        const char x = Folded(a[i]), y = Folded(b[j]);
        // Compared unsigned: where char is signed, UTF-8 bytes from 0x80 up would otherwise come
        // before the ASCII letters.
        if (x != y) return static_cast<unsigned char>(x) < static_cast<unsigned char>(y) ? -1 : 1;
        ++i;
        ++j;
    }
    if (i < a.size() || j < b.size()) return i < a.size() ? 1 : -1;
    return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);  // same when folded: one order still
}

bool HoldsFolded(std::string_view name, std::string_view filter) {
    if (filter.empty()) return true;
    const auto at = std::search(name.begin(), name.end(), filter.begin(), filter.end(), [](char x, char y) { return Folded(x) == Folded(y); });
    return at != name.end();
}

std::string LowerExtension(const std::string& name) {
    const auto dot = name.rfind('.');
    // A dot at the very start begins no extension: ".txt" gives nothing, "a.TXT" gives "txt".
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = name.substr(dot + 1);
    for (char& c : extension) c = Folded(c);
    return extension;
}

}  // namespace

std::vector<std::size_t> ShownRows(const std::vector<RemoteEntry>& entries, const RowOrder& order, std::string_view filter) {
    std::vector<std::size_t> rows;
    rows.reserve(entries.size());
    for (std::size_t i = 0; i < entries.size(); ++i)
        if (HoldsFolded(entries[i].name, filter)) rows.push_back(i);
    auto key = [&](const RemoteEntry& a, const RemoteEntry& b) {
        int c = 0;
        // Folders are left out of the size comparison, so in that order they go by name among
        // themselves.
        if (order.key == SortKey::Size && !a.IsFolder()) c = a.size == b.size ? 0 : (a.size < b.size ? -1 : 1);
        if (order.key == SortKey::Date) c = a.mtime == b.mtime ? 0 : (a.mtime < b.mtime ? -1 : 1);
        if (c == 0) c = CompareNames(a.name, b.name);
        // Descending turns the fallback to the name round as well.
        return order.descending ? -c : c;
    };
    std::stable_sort(rows.begin(), rows.end(), [&](std::size_t x, std::size_t y) {
        const RemoteEntry &a = entries[x], &b = entries[y];
        // Tested outside `key`, so a descending order does not put the folders last.
        if (a.IsFolder() != b.IsFolder()) return a.IsFolder();
        return key(a, b) < 0;
    });
    return rows;
}

FileKind KindOf(const RemoteEntry& entry) {
    if (entry.IsFolder()) return FileKind::Folder;
    // Each list has 12 places; those not filled are null pointers, which the search below must
    // pass over before comparing.
    static const std::array<std::pair<FileKind, std::array<const char*, 12>>, 6> kinds{{
        {FileKind::Image, {"jpg", "jpeg", "png", "gif", "bmp", "webp", "heic", "heif", "dng", "svg"}},
        {FileKind::Audio, {"mp3", "m4a", "aac", "ogg", "opus", "flac", "wav", "amr", "mid", "wma"}},
        {FileKind::Video, {"mp4", "3gp", "mkv", "webm", "avi", "mov", "ts", "m4v", "wmv", "flv"}},
        {FileKind::Document, {"txt", "pdf", "doc", "docx", "xls", "xlsx", "ppt", "pptx", "odt", "ods", "epub", "csv"}},
        {FileKind::Archive, {"zip", "rar", "7z", "gz", "tgz", "tar", "bz2", "xz", "obb"}},
        {FileKind::Package, {"apk", "apks", "xapk", "apkm"}},
    }};
    const std::string extension = LowerExtension(entry.name);
    if (extension.empty()) return FileKind::Other;
    for (const auto& [kind, extensions] : kinds)
        for (const char* known : extensions)
            if (known && extension == known) return kind;
    return FileKind::Other;
}

}  // namespace files
