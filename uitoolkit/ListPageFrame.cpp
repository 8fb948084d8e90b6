/*
 * Builds and paints the parts that list pages have in common. The Make, Place and Check functions
 * set up lists and header items once or on a command, while the Draw functions paint onto a canvas
 * and keep no state. Both groups take their geometry from the constants in the header, so items
 * and painted bands line up.
 */
#include "uitoolkit/ListPageFrame.h"

#include "uitoolkit/SkinImages.h"

namespace uitoolkit {
namespace {

constexpr gui::COLORREF kHeaderColour = gui::RGB(212, 212, 212), kLineColour = gui::RGB(198, 198, 198);
constexpr gui::COLORREF kSideColour = gui::RGB(225, 225, 225), kPageColour = gui::RGB(234, 234, 234);
constexpr gui::COLORREF kDark = gui::RGB(85, 85, 85), kGrey = gui::RGB(136, 136, 136);
constexpr int kRowHeight = 50;

}  // namespace

CTreeListCtrl* MakePageList(QWidget* parent, std::uintptr_t id, std::initializer_list<ListColumnSpec> columns, bool main_font) {
    auto* list = new CTreeListCtrl(parent);
    list->Create(kListPageListRect, id);
    list->SetDefaultStyle();
    if (main_font) list->ApplyMainFont();
    list->SetRowHeight(kRowHeight);
    int column = 0;
    for (const ListColumnSpec& spec : columns) {
        list->InsertColumn(spec.caption, column == 0 ? 0x104144 : 0x104444);
        list->SetColumnWidth(column, spec.width, spec.minimum, 0);
        ++column;
    }
    return list;
}

void PlaceHeaderImage(CDaviraImageItem& item, int picture, int left, int command, gui::Window* owner) {
    LoadPngResource(item.image, picture, true);
    item.owner = owner;
    // The picture holds four frames side by side, and PlaceImageItem takes a right edge, so one
    // frame's width is added to `left`. A 96 by 20 picture at left 200 gets right edge 224 and top
    // (30 - 20) / 2 = 5.
    const int width = item.image.width() / 4;
    PlaceImageItem(item, (kListPageHeaderHeight - item.image.height()) / 2, left + width, std::nullopt, command);
}

void PlaceHeaderText(CDaviraTextItem& text, const std::string& words, const gui::RECT& after, int gap, int lift, int command,
                     gui::Window* owner) {
    text.text = words;
    text.textColour = kDark;
    text.format = gui::DT_LEFT | gui::DT_VCENTER | gui::DT_SINGLELINE;
    PlaceTextItem(text, 0, owner, after.right + gap, std::nullopt, command);
    // The height is known only once PlaceTextItem has filled the rect, so the text is placed at
    // top 0 first and then moved. With height 16 and lift 1 it ends up at 6 to 22.
    const int height = text.rect.Height();
    text.rect.top = (kListPageHeaderHeight - height) / 2 - lift;
    text.rect.bottom = text.rect.top + height;
}

void CheckEveryRow(CTreeListCtrl& list, bool checked) {
    list.SetCheck(nullptr, false);
    for (int row = 0; row < list.GetCount(); ++row) {
        CTreeListItem* item = list.GetItem(row);
        // Both check bits are cleared before one is set, so a row never carries the two together;
        // its other state bits stay as they were.
        item->state = (item->state & ~(TLIS_CHECKED | TLIS_UNCHECKED)) | (checked ? TLIS_CHECKED : TLIS_UNCHECKED);
    }
    list.update();
}

void DrawListPageFrame(gui::Canvas& canvas, int width, int height) {
    canvas.FillRect({0, 0, width, height}, kPageColour);
    canvas.FillRect({0, 0, width, kListPageHeaderHeight}, kHeaderColour);
    canvas.FillRect({0, kListPageHeaderHeight, kListPageSideBarWidth, height}, kSideColour);
    // The lines come after the fills, which would otherwise paint over them.
    canvas.Line(0, kListPageHeaderHeight, width, kListPageHeaderHeight, kLineColour);
    canvas.Line(kListPageSideBarWidth, kListPageHeaderHeight, kListPageSideBarWidth, height, kLineColour);
}

void DrawListPageTitle(gui::Canvas& canvas, const QImage& icon, const std::string& title) {
    const int top = (kListPageHeaderHeight - icon.height()) / 2;
    canvas.AlphaBlend({12, top, 12 + icon.width(), top + icon.height()}, icon, {0, 0, icon.width(), icon.height()});
    canvas.SetFont(SharedTextFont());
    canvas.SetTextColor(kGrey);
    // The area is the header band moved up by 2 pixels, so the title sits slightly above the
    // icon's centre. With a 16-pixel icon the text starts at 33 and may run to the side bar's edge
    // at 170.
    gui::RECT area{12 + icon.width() + 5, -2, kListPageSideBarWidth, kListPageHeaderHeight - 2};
    canvas.DrawText(title, area, gui::DT_LEFT | gui::DT_VCENTER | gui::DT_SINGLELINE);
}

void DrawCheckMark(gui::Canvas& canvas, const gui::RECT& box, const QImage& mark) {
    // Centred, then one pixel lower: a mark 9 high in a box 15 high with top 8 starts at 8 + 3 + 1
    // = 12.
    const int left = box.left + (box.Width() - mark.width()) / 2;
    const int top = box.top + (box.Height() - mark.height()) / 2 + 1;
    canvas.AlphaBlend({left, top, left + mark.width(), top + mark.height()}, mark, {0, 0, mark.width(), mark.height()});
}

}  // namespace uitoolkit
