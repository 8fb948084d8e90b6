#pragma once

#include <QImage>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/Canvas.h"

namespace uitoolkit {

class CTreeListCtrl;

// Column format bits. Cells: 0x100 left (ellipsis), 0x200 right, 0x400 centred, else left;
// 0x1000 top, 0x2000 bottom, else centred; one line. Captions: 0x1 left, 0x2 right, else
// centred; 0x10 top, 0x20 bottom, else centred.
enum : std::uint32_t {
    TLF_CAPTION_LEFT = 0x1,
    TLF_CAPTION_RIGHT = 0x2,
    TLF_CAPTION_TOP = 0x10,
    TLF_CAPTION_BOTTOM = 0x20,
    TLF_TEXT_LEFT = 0x100,
    TLF_TEXT_RIGHT = 0x200,
    TLF_TEXT_CENTER = 0x400,
    TLF_TEXT_TOP = 0x1000,
    TLF_TEXT_BOTTOM = 0x2000,
    TLF_CAPTION_SHOWN = 0x100000,
    TLF_CAPTION_MARGIN = 0x200000,  // eight pixels kept free at the caption's right end
    TLF_HIDDEN = 0x10000000,        // left out of the display order
};

// The DrawText flags of a column's cells (caption false) or caption (true): one line.
std::uint32_t ColumnDrawFormat(std::uint32_t format, bool caption);

struct CTreeListColumnInfo {
    std::uint32_t format = 0;
    int minimumWidth = 0;
    int maximumWidth = 0;  // 0: none
    int width = 0;         // 0: not drawn
    std::string caption;
    int dragStartWidth = 0;
    int dragStartX = 0;
};

// Item state bits; a row counts as checked with TLIS_CHECKED (also when mixed).
enum : std::uint32_t {
    TLIS_HIGHLIGHTED = 0x1,
    TLIS_OWN_IMAGE = 0x40,
    TLIS_CHECKED = 0x10000,
    TLIS_UNCHECKED = 0x20000,  // with TLIS_CHECKED: mixed
    TLIS_INITIAL = 0x2020030,
};

inline constexpr gui::COLORREF kTreeListTextColour = 0x555555;

// One row of the list. The pages read and write the fields directly.
struct CTreeListItem {
    CTreeListItem* parent = nullptr;
    CTreeListItem* firstChild = nullptr;
    CTreeListItem* previousSibling = nullptr;
    CTreeListItem* nextSibling = nullptr;
    int level = 0;
    int itemCount = 1;  // items of the subtree, itself included
    int rowCount = 1;   // rows of the subtree, itself included
    std::uint32_t state = TLIS_INITIAL;
    std::vector<std::string> texts;
    std::vector<gui::COLORREF> textColors;
    QImage image;
    QImage secondImage;
    bool buttonShown = false;
    CTreeListCtrl* owner = nullptr;
    bool buttonHovered = false;
    gui::RECT buttonRect;
    std::string buttonText;
    std::uint16_t buttonCode = 0;
    std::string dataText;
    std::uint16_t id = 0;

    bool Checked() const { return state & TLIS_CHECKED; }
    bool Highlighted() const { return state & TLIS_HIGHLIGHTED; }
};

}  // namespace uitoolkit
