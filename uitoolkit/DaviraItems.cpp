/*
 * Measures, places and paints the items of the skinned windows. The Place functions fill an item's
 * rectangle, font and command, SetItemState changes its look and asks the owner for a repaint, and
 * the Draw functions later read those fields without changing them. Text and picture must
 * therefore be set before placing, since the sizes come from them. A picture with a command of 0
 * or more is taken as four equal frames side by side, one with a negative command as a single
 * image. Items without a font of their own use one shared by the whole program.
 */
#include "uitoolkit/DaviraItems.h"

#include <QPainter>

#include <algorithm>

#include "uitoolkit/SkinImages.h"

namespace uitoolkit {
namespace {

constexpr int kTextInset = 4;
constexpr COLORREF kSeparatorDark = gui::RGB(201, 201, 201);
constexpr COLORREF kSeparatorLight = gui::RGB(245, 245, 245);

QFont& SharedFont() {
    // Built at the first call, not at program start, when Qt's application object does not exist
    // yet. The reference can be changed so that SetSharedTextFont replaces the font in place.
    static QFont font = gui::MakeFont("微软雅黑", 18, 500);
    return font;
}

QFont& LargeFont() {
    static QFont font = gui::MakeFont("微软雅黑", 21, 500);
    return font;
}

// The frames run normal, hover, pressed, disabled. A selected item shares the pressed frame, and
// an unlisted state shows the normal one.
int FrameIndex(std::int32_t state) {
    switch (state) {
        case kHover: return 1;
        case kPressed:
        case kSelected: return 2;
        case kDisabled: return 3;
        default: return 0;
    }
}

const QFont& FontOf(const CDaviraTextItem& item) { return item.font ? *item.font : SharedTextFont(); }

// Serves image items too, which derive from text items. Without an owner the new state is kept but
// no repaint is asked for.
void Invalidate(const CDaviraTextItem& item) {
    if (item.owner) item.owner->Invalidate(&item.rect);
}

// The rectangle the item's text takes from `from` (its left, top and, wrapped, its width).
RECT Measured(const CDaviraTextItem& item, RECT from, std::uint32_t format) {
    // The one-pixel picture only gives the canvas something to stand on: DT_CALCRECT writes the
    // needed size into `from` and draws nothing.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    gui::Canvas canvas(&scratch);
    canvas.SetFont(FontOf(item));
    canvas.DrawText(item.text, from, gui::DT_CALCRECT | format);
    return from;
}

}  // namespace

const QFont& SharedTextFont() { return SharedFont(); }
// Items without their own font draw with the new one from then on, but rectangles measured before
// keep their old size until they are placed again.
void SetSharedTextFont(const QFont& font) { SharedFont() = font; }
const QFont& SharedLargeFont() { return LargeFont(); }
void SetSharedLargeFont(const QFont& font) { LargeFont() = font; }

RECT FrameForState(const CDaviraImageItem& item, std::int32_t state) {
    if (item.commandId < 0) return {0, 0, item.image.width(), item.image.height()};
    // A picture 200 wide has frames of 50, so the pressed one covers 100 to 150. Columns left over
    // by the division are not shown.
    const int width = item.image.width() / 4;
    const int left = FrameIndex(state) * width;
    return {left, 0, left + width, item.image.height()};
}

void PlaceImageItem(CDaviraImageItem& item, int top, int right, std::optional<QFont> font, std::int32_t command) {
    // Must be set before FrameForState below, which reads it to choose between a frame and the
    // whole picture.
    item.commandId = command;
    const int width = command >= 0 ? item.image.width() / 4 : item.image.width();
    item.rect = {right - width, top, right, top + item.image.height()};
    item.sourceRect = FrameForState(item, item.state);
    item.font = font;
}

void PlaceTextItem(CDaviraTextItem& item, int top, gui::Window* owner, int left, std::optional<QFont> font,
                   std::int32_t command) {
    item.owner = owner;
    item.font = font;
    item.commandId = command;
    // Measuring starts from a rectangle of no width, where an ellipsis could shorten the text, so
    // that flag is left out here; item.format keeps it for drawing.
    item.rect = Measured(item, {left, top, left, top}, item.format & ~gui::DT_END_ELLIPSIS);
}

// The item's rectangle must already have its final width, since the lines are broken to it.
int WrappedTextHeight(const CDaviraTextItem& item) {
    return Measured(item, {0, 0, item.rect.Width(), 0}, gui::DT_WORDBREAK).Height();
}

void CentreTextItem(CDaviraTextItem& item, const RECT& area) {
    const RECT needed = Measured(item, {0, 0, area.Width(), 0}, gui::DT_WORDBREAK | gui::DT_CENTER);
    // Text taller than the area starts at its top and is cut at its bottom. In an area from 10 to
    // 110, text 40 high gets top 40 and bottom 81, with one row to spare; text 120 high gets 10 to
    // 110.
    const int top = area.top + std::max(0, (area.Height() - needed.Height()) / 2);
    item.format = gui::DT_CENTER | gui::DT_WORDBREAK;
    item.rect = {area.left, top, area.right, std::min(area.bottom, top + needed.Height() + 1)};
}

void SetItemState(std::int32_t state, CDaviraTextItem& item) {
    // Mouse moves can set the same state again and again; leaving here spares a repaint each time.
    if (item.state == state) return;
    item.state = state;
    Invalidate(item);
}

void SetItemState(std::int32_t state, CDaviraImageItem& item) {
    if (item.state == state) return;
    item.state = state;
    // An item whose frame does not follow its state keeps the source rectangle it has, though it
    // is still repainted.
    if (item.frameFollowsState && !item.image.isNull()) item.sourceRect = FrameForState(item, state);
    Invalidate(item);
}

void DrawImageItem(gui::Canvas& canvas, const CDaviraImageItem& item) {
    if (!item.visible) return;
    if (!item.image.isNull()) canvas.AlphaBlend(item.rect, item.image, item.sourceRect);
    if (item.text.empty()) return;
    RECT inner{item.rect.left + kTextInset, item.rect.top, item.rect.right - kTextInset, item.rect.bottom};
    canvas.SetFont(FontOf(item));
    canvas.SetTextColor(item.textColour);
    if (item.state == kDisabled)
        canvas.DrawEmbossedText(item.text, inner, item.format);
    else
        canvas.DrawText(item.text, inner, item.format);
}

void DrawTextItem(gui::Canvas& canvas, const CDaviraTextItem& item) {
    if (!item.visible || item.text.empty()) return;
    // A copy, because the canvas takes a rectangle it may change and the item is constant.
    RECT rect = item.rect;
    canvas.SetFont(FontOf(item));
    canvas.SetTextColor(item.textColour);
    canvas.DrawText(item.text, rect, item.format);
}

// The two lines lie on opposite edges of the rectangle, so they touch to form a groove only when
// it is one pixel thick.
void DrawSeparator(gui::Canvas& canvas, const RECT& rect, bool horizontal, bool visible) {
    if (!visible) return;
    if (horizontal) {
        canvas.Line(rect.left, rect.top, rect.right, rect.top, kSeparatorDark);
        canvas.Line(rect.left, rect.bottom, rect.right, rect.bottom, kSeparatorLight);
    } else {
        canvas.Line(rect.left, rect.top, rect.left, rect.bottom, kSeparatorDark);
        canvas.Line(rect.right, rect.top, rect.right, rect.bottom, kSeparatorLight);
    }
}

void DrawProgressItem(gui::Canvas& canvas, const CDaviraProgressItem& item) {
    if (!item.visible || item.image.isNull()) return;
    const int half = item.image.width() / 2;
    const int height = item.image.height();
    canvas.AlphaBlend(item.rect, item.image, {0, 0, half, height});
    // A total of 0 shows an empty bar and avoids the division. The product is formed in 64 bits so
    // that large counts do not overflow: with half 200, 30 done of 120 gives 50 pixels.
    const int full = item.total == 0 ? 0 : static_cast<int>(static_cast<std::uint64_t>(half) * item.done / item.total);
    if (full > 0)
        canvas.AlphaBlend({item.rect.left, item.rect.top, item.rect.left + full, item.rect.bottom}, item.image,
                          {half, 0, half + full, height});
}

QImage StretchThreePart(const QImage& source, int width) {
    QImage result(width, source.height(), QImage::Format_ARGB32_Premultiplied);
    result.fill(Qt::transparent);
    // The ends keep their width and only the middle stretches: a source 20 wide has ends of 6 and
    // a middle of 8, which fills 88 of a width of 100. The width must be at least that of both
    // ends.
    const int third = source.width() / 3;
    const int middle = source.width() - 2 * third;
    QPainter painter(&result);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(QRect(0, 0, third, source.height()), source, QRect(0, 0, third, source.height()));
    painter.drawImage(QRect(width - third, 0, third, source.height()), source,
                      QRect(source.width() - third, 0, third, source.height()));
    painter.drawImage(QRect(third, 0, width - 2 * third, source.height()), source, QRect(third, 0, middle, source.height()));
    return result;
}

QImage MakeProgressPicture(int half_width) {
    QImage track, full;
    LoadPngResource(track, 115, true);
    LoadPngResource(full, 116, true);
    track = StretchThreePart(track, half_width);
    full = StretchThreePart(full, half_width);
    QImage picture(half_width * 2, std::max(track.height(), full.height()), QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.drawImage(0, 0, track);
    // The track also lies under the full bar, so it shows through where that picture is
    // transparent. DrawProgressItem relies on this order: empty half on the left, full half on the
    // right, equally wide.
    painter.drawImage(half_width, 0, track);
    painter.drawImage(half_width, 0, full);
    return picture;
}

}  // namespace uitoolkit
