#include <algorithm>

#include "uitoolkit/SkinImages.h"
#include "uitoolkit/TreeListCtrl.h"

namespace uitoolkit {
namespace {

constexpr int kHeaderBackground = 117;
constexpr int kFallbackHeight = 24;
constexpr int kCaptionMargin = 8;
constexpr gui::COLORREF kHeaderColour = 0xC6C6C6;
constexpr gui::COLORREF kDragFrame = 0xFF0000;
constexpr gui::COLORREF kEdgeDark = 0xA0A0A0;
constexpr gui::COLORREF kEdgeLight = 0xFFFFFF;

}  // namespace

CTreeListHeaderCtrl::CTreeListHeaderCtrl(CTreeListCtrl* list) : gui::Window(list), list_(list) {
    setObjectName(kClassName);
    SetDoubleClicks(true);
    LoadPngResource(background_, kHeaderBackground, true);
}

int CTreeListHeaderCtrl::PreferredHeight() const { return background_.isNull() ? kFallbackHeight : background_.height(); }

int CTreeListHeaderCtrl::DividerAt(int x) const {
    // The header stays in place while its columns scroll, so positions start at minus the scroll
    // offset. Scrolled by 30, columns of 100 and 80 have dividers at 70 and 150, and x from 66 to
    // 74 picks the first. Where two dividers are within reach, the left column wins.
    int right = -list_->ScrollX();
    for (const int column : list_->DisplayOrder()) {
        right += list_->Column(column).width;
        if (std::abs(x - right) <= kDividerReach) return column;
    }
    return -1;
}

int CTreeListHeaderCtrl::ColumnAt(int x) const {
    int left = -list_->ScrollX();
    for (const int column : list_->DisplayOrder()) {
        const int width = list_->Column(column).width;
        if (x >= left && x < left + width) return column;
        left += width;
    }
    return -1;
}

gui::LRESULT CTreeListHeaderCtrl::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    const int x = platform::XFromLParam(lparam);
    switch (message) {
        case platform::WM_MOUSEMOVE:
            if (dragColumn_ >= 0) {
                auto& column = list_->columns_[static_cast<std::size_t>(dragColumn_)];
                list_->SetColumnWidth(dragColumn_, column.dragStartWidth + x - column.dragStartX, column.minimumWidth, column.maximumWidth);
                update();
            } else {
                SetCursorShape(DividerAt(x) >= 0 ? Cursor::SizeColumn : Cursor::Arrow);
            }
            return 0;
        case platform::WM_LBUTTONDOWN:
            dragColumn_ = DividerAt(x);
            pressedColumn_ = dragColumn_ >= 0 ? -1 : ColumnAt(x);
            if (dragColumn_ >= 0) {
                auto& column = list_->columns_[static_cast<std::size_t>(dragColumn_)];
                column.dragStartWidth = column.width;
                column.dragStartX = x;
                update();
            }
            return 0;
        case platform::WM_LBUTTONUP:
            dragColumn_ = -1;
            // A caption pressed and released where it is: a click on it.
            if (pressedColumn_ >= 0 && ColumnAt(x) == pressedColumn_) list_->Notify(TLN_COLUMNCLICK, nullptr, pressedColumn_);
            pressedColumn_ = -1;
            update();
            return 0;
        default: return gui::Window::WindowProc(message, wparam, lparam);
    }
}

void CTreeListHeaderCtrl::OnPaint(gui::Canvas& canvas) {
    const int w = width(), h = height();
    canvas.FillRect({0, 0, w, h}, kHeaderColour);
    if (!background_.isNull()) canvas.AlphaBlend({0, 0, w, h}, background_, {0, 0, background_.width(), background_.height()});
    canvas.SetFont(list_->ListFont());
    canvas.SetTextColor(isEnabled() ? kTreeListTextColour : 0x999999);
    // The same offset as the rows use, which keeps captions above their columns.
    int left = -list_->ScrollX();
    for (const int index : list_->DisplayOrder()) {
        const auto& column = list_->Column(index);
        if (column.width == 0) continue;
        gui::RECT cell{left, 0, left + column.width, h};
        left += column.width;
        if (column.format & TLF_CAPTION_SHOWN) {
            gui::RECT caption = cell;
            if (column.format & TLF_CAPTION_MARGIN) caption.right -= kCaptionMargin;
            canvas.DrawText(column.caption, caption, ColumnDrawFormat(column.format, true));
        }
        canvas.Line(cell.right - 2, 4, cell.right - 2, h - 4, kEdgeDark);
        canvas.Line(cell.right - 1, 4, cell.right - 1, h - 4, kEdgeLight);
        // Drawn last, over the cell's edges; it disappears with the repaint that follows the
        // release.
        if (index == dragColumn_) {
            canvas.Line(cell.left, 0, cell.right - 1, 0, kDragFrame);
            canvas.Line(cell.left, h - 1, cell.right - 1, h - 1, kDragFrame);
            canvas.Line(cell.left, 0, cell.left, h - 1, kDragFrame);
            canvas.Line(cell.right - 1, 0, cell.right - 1, h - 1, kDragFrame);
        }
    }
}

}  // namespace uitoolkit
