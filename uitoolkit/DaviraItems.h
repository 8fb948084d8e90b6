#pragma once

#include <QFont>
#include <QImage>

#include <cstdint>
#include <optional>
#include <string>

#include "platform/gui/Canvas.h"
#include "platform/gui/Window.h"

namespace uitoolkit {

using gui::COLORREF;
using gui::RECT;

enum ItemState : std::int32_t { kNormal = 0, kHover = 1, kPressed = 2, kSelected = 3, kDisabled = 4 };

// A drawn text, optionally clickable (commandId >= 0).
struct CDaviraTextItem {
    RECT rect;
    std::int32_t state = kNormal;
    std::int32_t commandId = -1;
    bool visible = true;
    gui::Window* owner = nullptr;
    std::string text;
    std::uint32_t format = gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE | gui::DT_END_ELLIPSIS;
    COLORREF textColour = gui::RGB(51, 51, 51);
    std::optional<QFont> font;  // none: the shared text font
};

// A drawn picture: with a command it is a strip of four frames (normal, hover, pressed and
// selected, disabled) of which the state picks one; without, one plain frame.
struct CDaviraImageItem : CDaviraTextItem {
    QImage image;
    RECT sourceRect;
    bool frameFollowsState = true;
};

// A progress bar: the picture's left half is the empty bar, its right half the full one.
struct CDaviraProgressItem : CDaviraImageItem {
    std::uint32_t total = 0;
    std::uint32_t done = 0;
};

// The font an item without its own font is drawn with, and the large one of notices; the
// main window sets them.
const QFont& SharedTextFont();
void SetSharedTextFont(const QFont& font);
const QFont& SharedLargeFont();
void SetSharedLargeFont(const QFont& font);

// The frame of a picture that a state shows.
RECT FrameForState(const CDaviraImageItem& item, std::int32_t state);

void PlaceImageItem(CDaviraImageItem& item, int top, int right, std::optional<QFont> font, std::int32_t command);
void PlaceTextItem(CDaviraTextItem& item, int top, gui::Window* owner, int left, std::optional<QFont> font,
                   std::int32_t command);
// The height of the item's text wrapped to its rectangle's width.
int WrappedTextHeight(const CDaviraTextItem& item);
// The item's text wrapped to `area`'s width, each line centred, the whole centred in `area`.
void CentreTextItem(CDaviraTextItem& item, const RECT& area);
void SetItemState(std::int32_t state, CDaviraTextItem& item);
void SetItemState(std::int32_t state, CDaviraImageItem& item);

void DrawImageItem(gui::Canvas& canvas, const CDaviraImageItem& item);
void DrawTextItem(gui::Canvas& canvas, const CDaviraTextItem& item);
void DrawSeparator(gui::Canvas& canvas, const RECT& rect, bool horizontal, bool visible = true);
void DrawProgressItem(gui::Canvas& canvas, const CDaviraProgressItem& item);

// The picture of a progress bar `half_width` wide: its left half the empty track (picture
// 115), its right half the full one (116 over 115).
QImage MakeProgressPicture(int half_width);

// A picture `width` wide: the source's left and right thirds copied, its middle stretched.
QImage StretchThreePart(const QImage& source, int width);

}  // namespace uitoolkit
