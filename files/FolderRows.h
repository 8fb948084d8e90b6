#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "devicelink/SyncSession.h"

namespace files {

// How a folder's rows are ordered: folders always first, then by the key.
enum class SortKey { Name, Size, Date };
struct RowOrder {
    SortKey key = SortKey::Name;
    bool descending = false;
};

// The positions in `entries` of the rows to show: those whose name holds `filter` (letters
// of A-Z in any case; empty: all), folders first, each group in the order asked. Names
// compare without regard to ASCII case, digits by their number ("IMG_2" before "IMG_10");
// equal keys fall back to the name, so the order is the same at every listing.
std::vector<std::size_t> ShownRows(const std::vector<devicelink::RemoteEntry>& entries, const RowOrder& order, std::string_view filter);

// What an entry is, for its icon.
enum class FileKind { Folder, Image, Audio, Video, Document, Archive, Package, Other };
FileKind KindOf(const devicelink::RemoteEntry& entry);

}  // namespace files
