/*
 * Checks the plain functions behind the file list: which rows are shown and in what order, which
 * kind an entry has, and how tablet paths are joined and split. ShownRows returns positions in the
 * entries and leaves the entries where they are; Names turns these positions into names, so that
 * an expectation reads as the list on the screen. The entries are made by hand and no tablet is
 * involved.
 */
#include "files/FolderRows.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/TabletPaths.h"

namespace {

using devicelink::RemoteEntry;
using files::RowOrder;
using files::SortKey;

// All folders get the same size, so sorting by size has to fall back on the name for them.
RemoteEntry Folder(std::string name, std::int64_t mtime = 0) { return {std::move(name), 040771, 4096, mtime}; }
RemoteEntry File(std::string name, std::uint64_t size, std::int64_t mtime = 0) { return {std::move(name), 0100660, size, mtime}; }

// An empty filter shows everything, and a default RowOrder means by name, ascending, as the filter
// tests below expect.
std::vector<std::string> Names(const std::vector<RemoteEntry>& entries, const RowOrder& order, std::string_view filter = {}) {
    std::vector<std::string> names;
    for (const std::size_t row : files::ShownRows(entries, order, filter)) names.push_back(entries[row].name);
    return names;
}

// IMG_2.jpg and img_2.JPG differ only in case and have the same size, which makes them a tie by
// name and by size; their dates, 40 and 10, still tell them apart.
const std::vector<RemoteEntry> kFolder = {
    File("IMG_10.jpg", 300, 30), Folder("music", 5), File("img_2.JPG", 100, 10), Folder("DCIM", 50),
    File("notes.txt", 200, 20), File("IMG_2.jpg", 100, 40), Folder("Alarms", 1),
};

// Folders come first in every order; names read as people read them; equal keys keep one order.
TEST(FolderRows, FoldersFirstThenTheOrderAsked) {
    struct Case {
        RowOrder order;
        std::vector<std::string> names;
    };
    // Descending turns round the folders and the files each within their own group, ties included.
    // By size, IMG_2.jpg, img_2.JPG, notes.txt, IMG_10.jpg becomes IMG_10.jpg, notes.txt,
    // img_2.JPG, IMG_2.jpg, while the folders stay on top.
    for (const auto& [order, names] : std::vector<Case>{
             {{SortKey::Name, false}, {"Alarms", "DCIM", "music", "IMG_2.jpg", "img_2.JPG", "IMG_10.jpg", "notes.txt"}},
             {{SortKey::Name, true}, {"music", "DCIM", "Alarms", "notes.txt", "IMG_10.jpg", "img_2.JPG", "IMG_2.jpg"}},
             {{SortKey::Size, false}, {"Alarms", "DCIM", "music", "IMG_2.jpg", "img_2.JPG", "notes.txt", "IMG_10.jpg"}},
             {{SortKey::Size, true}, {"music", "DCIM", "Alarms", "IMG_10.jpg", "notes.txt", "img_2.JPG", "IMG_2.jpg"}},
             {{SortKey::Date, false}, {"Alarms", "music", "DCIM", "img_2.JPG", "notes.txt", "IMG_10.jpg", "IMG_2.jpg"}},
             {{SortKey::Date, true}, {"DCIM", "music", "Alarms", "IMG_2.jpg", "IMG_10.jpg", "notes.txt", "img_2.JPG"}},
         }) {
        EXPECT_EQ(Names(kFolder, order), names) << static_cast<int>(order.key) << order.descending;
    }
}

TEST(FolderRows, TheFilterHoldsInAnyCaseAndKeepsTheOrder) {
    EXPECT_EQ(Names(kFolder, {}, "img"), (std::vector<std::string>{"IMG_2.jpg", "img_2.JPG", "IMG_10.jpg"}));
    // The filter looks anywhere in the name and applies to folders too; only notes.txt has no "m".
    EXPECT_EQ(Names(kFolder, {}, "M"), (std::vector<std::string>{"Alarms", "DCIM", "music", "IMG_2.jpg", "img_2.JPG", "IMG_10.jpg"}));
    EXPECT_TRUE(Names(kFolder, {}, "照片").empty());
    EXPECT_EQ(Names({File("我的照片.jpg", 1), File("x.jpg", 1)}, {}, "照片"), (std::vector<std::string>{"我的照片.jpg"}));
    // Digit runs longer than any number type still compare.
    EXPECT_EQ(Names({File("a99999999999999999999999.txt", 1), File("a100000000000000000000000.txt", 1), File("a007.txt", 1)}, {}),
              (std::vector<std::string>{"a007.txt", "a99999999999999999999999.txt", "a100000000000000000000000.txt"}));
}

TEST(FolderRows, KindsByExtension) {
    using files::FileKind;
    struct Case {
        RemoteEntry entry;
        FileKind kind;
    };
    // The folder bit wins over a name ending in .jpg, case does not matter, and only the part
    // after the last dot counts, as in main.12.com.game.obb. A leading dot, no dot and a trailing
    // dot all leave no extension, hence Other.
    for (const auto& [entry, kind] : std::vector<Case>{
             {Folder("photos.jpg"), FileKind::Folder},
             {File("IMG_0001.JPG", 1), FileKind::Image},
             {File("voice.amr", 1), FileKind::Audio},
             {File("clip.mp4", 1), FileKind::Video},
             {File("report.PDF", 1), FileKind::Document},
             {File("main.12.com.game.obb", 1), FileKind::Archive},
             {File("app.apk", 1), FileKind::Package},
             {File(".nomedia", 1), FileKind::Other},
             {File("README", 1), FileKind::Other},
             {File("archive.", 1), FileKind::Other},
         }) {
        EXPECT_EQ(files::KindOf(entry), kind) << entry.name;
    }
}

TEST(TabletPaths, JoinParentAndLastPart) {
    EXPECT_EQ(files::JoinedPath("/", "sdcard"), "/sdcard");
    EXPECT_EQ(files::JoinedPath("/sdcard", "DCIM"), "/sdcard/DCIM");
    // A slash already at the end is not doubled.
    EXPECT_EQ(files::JoinedPath("/sdcard/", "DCIM"), "/sdcard/DCIM");
    struct Case {
        const char *path, *parent, *last;
    };
    // A trailing slash does not count as an empty last part, and a doubled one is passed over
    // whole. The root is its own parent and its own last part, so going up from it stays there.
    for (const auto& [path, parent, last] : std::vector<Case>{{"/sdcard/DCIM/Camera", "/sdcard/DCIM", "Camera"},
                                                              {"/sdcard/DCIM/Camera/", "/sdcard/DCIM", "Camera"},
                                                              {"/sdcard", "/", "sdcard"},
                                                              {"/", "/", "/"},
                                                              {"/storage//3A4B-1C2D", "/storage", "3A4B-1C2D"}}) {
        EXPECT_EQ(files::ParentFolder(path), parent) << path;
        EXPECT_EQ(files::LastPart(path), last) << path;
    }
}

}  // namespace
