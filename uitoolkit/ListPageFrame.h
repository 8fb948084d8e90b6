#pragma once

#include <QImage>

#include <cstdint>
#include <initializer_list>
#include <string>

#include "uitoolkit/DaviraItems.h"
#include "uitoolkit/TreeListCtrl.h"

namespace uitoolkit {

// The frame the list pages share: a header band with a title and picture buttons, a side
// bar with tabs, and lists in the rest.
inline constexpr int kListPageHeaderHeight = 30;
inline constexpr int kListPageSideBarWidth = 170;
inline constexpr gui::RECT kListPageListRect{170, 30, 1019, 582};
// Row state texts: normal, and failures.
inline constexpr gui::COLORREF kRowStateColour = 0x888888;
inline constexpr gui::COLORREF kRowFailureColour = 0x0066FF;

struct ListColumnSpec {
    const char* caption;
    int width;
    int minimum;
};

// A list for the list area: the pages' style, rows of 50, these columns (the first one
// left-aligned).
CTreeListCtrl* MakePageList(QWidget* parent, std::uintptr_t id, std::initializer_list<ListColumnSpec> columns, bool main_font);
// A picture button of the header at `left`, vertically centred.
void PlaceHeaderImage(CDaviraImageItem& item, int picture, int left, int command, gui::Window* owner);
// A text `gap` pixels right of `after`, `lift` pixels above the header's centre.
void PlaceHeaderText(CDaviraTextItem& text, const std::string& words, const gui::RECT& after, int gap, int lift, int command,
                     gui::Window* owner);
// Every row checked or unchecked at once (the highlighted rows cleared first), without
// notifications.
void CheckEveryRow(CTreeListCtrl& list, bool checked);
// The page background, the header band, the side bar and the lines between them.
void DrawListPageFrame(gui::Canvas& canvas, int width, int height);
// The title picture and the grey title in the header's left part.
void DrawListPageTitle(gui::Canvas& canvas, const QImage& icon, const std::string& title);
// The select-all box's check mark, centred on the box.
void DrawCheckMark(gui::Canvas& canvas, const gui::RECT& box, const QImage& mark);

}  // namespace uitoolkit
