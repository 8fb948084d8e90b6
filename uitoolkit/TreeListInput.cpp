// The list's mouse, keyboard and scrolling rules.
#include <algorithm>

#include "uitoolkit/TreeListCtrl.h"

namespace uitoolkit {
namespace {

// The box is measured from the row's indent in column 0. With that column leftmost, a level 1 row
// takes list x 15 to 30 as the box; level 3 adds 2 * 16, so 47 to 62.
constexpr int kCheckBoxLeft = 15;
constexpr int kCheckBoxSize = 16;
constexpr int kLevelIndent = 16;

}  // namespace

// The y picks the row, then the x is walked through the columns in display order. With rows 20
// high, topRow_ 5 and y 45 below the area's top, the row is 5 + 2 = 7. A hit without an item means
// the point is on no row.
CTreeListCtrl::Hit CTreeListCtrl::HitTest(int x, int y) const {
    Hit hit;
    const gui::RECT area = RowsArea();
    // The height test also guards the division below.
    if (!area.Contains(x, y) || rowHeight_ <= 0) return hit;
    hit.item = GetItem(topRow_ + (y - area.top) / rowHeight_);
    if (!hit.item) return hit;
    // Column positions count from the unscrolled left edge, so the scroll offset is added back.
    const int list_x = x - area.left + scrollX_;
    int left = 0;
    hit.part = Part::Content;
    for (const int column : DisplayOrder()) {
        const int width = columns_[static_cast<std::size_t>(column)].width;
        if (list_x >= left && list_x < left + width) {
            hit.column = column;
            // column is the index into columns_, not the place on screen, so the boxes move along
            // when column 0 is shown elsewhere.
            if (column == 0 && (options_ & TLS_CHECKBOXES)) {
                const int box = left + kLevelIndent * std::max(0, hit.item->level - 1) + kCheckBoxLeft;
                if (list_x >= box && list_x < box + kCheckBoxSize) hit.part = Part::CheckBox;
            }
            return hit;
        }
        left += width;
    }
    return hit;  // right of the last column: the row, column 0
}

gui::LRESULT CTreeListCtrl::Notify(std::int32_t code, CTreeListItem* item, int column) {
    NMTREELIST record;
    record.hdr.hwndFrom = this;
    record.hdr.idFrom = GetDlgCtrlID();
    record.hdr.code = code;
    record.item = item;
    record.column = column;
    auto* parent = dynamic_cast<gui::Window*>(parentWidget());
    return parent ? gui::SendMessage(parent, platform::WM_NOTIFY, GetDlgCtrlID(), reinterpret_cast<gui::LPARAM>(&record)) : 0;
}

// A click on a row (or outside every row): the lone checked row turns off, any other row
// becomes the only checked and highlighted one.
void CTreeListCtrl::RowClick(CTreeListItem* item, int column) {
    // The parent can refuse with -1; nothing has changed yet at this point.
    if (Notify(TLN_SELCHANGING, item) == -1) return;
    if (!item) {
        ClearHighlights();
        Notify(TLN_SELCHANGED, nullptr);
        if (redraw_) update();
        return;
    }
    // Both answers are taken before ClearHighlights, which would alter what they read.
    const bool was_unchecked = !item->Checked();
    // With rows A and B highlighted, a click on A leaves A as the lone checked row instead of
    // turning it off; a second click on A then turns it off.
    const bool one_of_several =
        highlighted_.size() >= 2 && std::find(highlighted_.begin(), highlighted_.end(), item) != highlighted_.end();
    ClearHighlights();
    if (was_unchecked || one_of_several) {
        // Dropping TLIS_UNCHECKED matters: together with TLIS_CHECKED it would mean mixed.
        item->state = (item->state & ~TLIS_UNCHECKED) | TLIS_CHECKED | TLIS_HIGHLIGHTED;
        highlighted_.push_back(item);
    } else {
        item->state = (item->state & ~(TLIS_CHECKED | TLIS_HIGHLIGHTED)) | TLIS_UNCHECKED;
    }
    focusItem_ = item;
    focusColumn_ = one_of_several ? 0 : column;
    // Sent after state and focus are set, so the parent reads the new values. The item is used
    // again below, so the handler must not delete it.
    Notify(TLN_SELCHANGED, item);
    EnsureVisible(item, focusColumn_);
    if (redraw_) update();
}

// Takes both positions as given; range checks are the caller's task, as OnScroll does. The header
// is repainted even while redraw_ is off.
void CTreeListCtrl::ScrollTo(int top_row, int scroll_x) {
    topRow_ = top_row;
    scrollX_ = scroll_x;
    UpdateScrollBars();
    if (header_) header_->update();
    if (redraw_) update();
}

// Scrolls as little as needed. With 10 full rows and topRow_ 5, rows 5 to 14 are in view: row 20
// moves the top to 11, row 3 moves it to 3. An item without a row index changes nothing.
void CTreeListCtrl::EnsureVisible(const CTreeListItem* item, int column) {
    const int row = RowIndexOf(item);
    if (row < 0) return;
    const int rows = FullRowsShown();
    int top = topRow_;
    const int last_full = rows > 0 ? top + rows - 1 : top;
    if (row < top)
        top = row;
    else if (row > last_full)
        top = rows > 0 ? row - rows + 1 : row;

    int x = scrollX_;
    const int left_edge = ColumnLeft(column);
    if (left_edge >= 0) {
        // In column 0 the part to show starts at the row's indent, so a deep row may scroll the
        // list right.
        const int left = left_edge + (column == 0 ? kLevelIndent * std::max(0, item->level - 1) : 0);
        const int right = left_edge + columns_[static_cast<std::size_t>(column)].width;
        const int view = RowsArea().Width();
        // A column from 300 to 400 in a view of 250 at scroll 0 gives 400 - 250 = 150. One wider
        // than the view is aligned at its left edge instead.
        if (x >= left)
            x = left;
        else if (right > x + view)
            x = right - left <= view ? right - view : left;
    }
    ScrollTo(top, x);
}

// The order of the cases matters: a left press on a check box or on the row's button must not
// reach RowClick, which would change the other rows. A right press skips both cases and counts as
// a row click.
void CTreeListCtrl::OnButtonDown(int x, int y, bool right) {
    SetFocus();
    const Hit hit = HitTest(x, y);
    if (!right && hit.part == Part::CheckBox) {
        // A mixed row counts as checked, so pressing its box asks for unchecked.
        SetCheck(hit.item, !hit.item->Checked());
        Notify(TLN_CHECKCHANGED, hit.item);
    } else if (!right && hit.item && hit.item->buttonShown && hit.item->buttonRect.Contains(x, y)) {
        // The row's own button acts on release; pressing it leaves the row's check alone.
    } else {
        RowClick(hit.item, hit.item ? hit.column : 0);
    }
    if (redraw_) update();
}

void CTreeListCtrl::OnMouseMove(int x, int y) {
    const Hit hit = HitTest(x, y);
    CTreeListItem* over_button = hit.item && hit.item->buttonShown && hit.item->buttonRect.Contains(x, y) ? hit.item : nullptr;
    SetCursorShape(over_button || hit.part == Part::CheckBox ? Cursor::Hand : Cursor::Arrow);
    const QString tip = QString::fromStdString(hit.item ? CutCellText(*hit.item, hit.column) : std::string());
    if (tip != toolTip()) setToolTip(tip);
    if (over_button == hoveredButton_) return;
    for (CTreeListItem* item : {hoveredButton_, over_button}) {
        if (!item) continue;
        item->buttonHovered = item == over_button;
        Invalidate(&item->buttonRect);
    }
    hoveredButton_ = over_button;
}

// Both bars share this path: vertical positions count rows, horizontal ones pixels, so a line step
// is one row or one pixel.
void CTreeListCtrl::OnScroll(int bar, std::uint32_t request, int thumb) {
    const bool vertical = bar == platform::SB_VERT;
    const int page = vertical ? std::max(FullRowsShown(), 1) : std::max(RowsArea().Width(), 1);
    const int position = vertical ? topRow_ : scrollX_;
    const int end = vertical ? GetCount() : TotalWidth();
    int next = position;
    switch (request) {
        case platform::SB_LINEUP: next = position - 1; break;
        case platform::SB_LINEDOWN: next = position + 1; break;
        case platform::SB_PAGEUP: next = position - page; break;
        case platform::SB_PAGEDOWN: next = position + page; break;
        case platform::SB_TOP: next = 0; break;
        case platform::SB_BOTTOM: next = end; break;
        case platform::SB_THUMBTRACK:
        case platform::SB_THUMBPOSITION: next = thumb; break;
        default: return;
    }
    // 100 rows with a page of 10 stop at 90, also for SB_BOTTOM, which asks for 100. The inner max
    // keeps the upper bound at 0 when everything fits, as std::clamp needs.
    next = std::clamp(next, 0, std::max(0, end - page));
    if (vertical)
        ScrollTo(next, scrollX_);
    else
        ScrollTo(topRow_, next);
}

gui::LRESULT CTreeListCtrl::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    const int x = platform::XFromLParam(lparam), y = platform::YFromLParam(lparam);
    switch (message) {
        case platform::WM_MOUSEMOVE: OnMouseMove(x, y); return 0;
        case platform::WM_MOUSELEAVE: OnMouseMove(-1, -1); return 0;
        case platform::WM_LBUTTONDOWN: OnButtonDown(x, y, false); return 0;
        case platform::WM_LBUTTONDBLCLK: {
            // On a check box it counts as a click; elsewhere on a row the parent hears of it.
            const Hit hit = HitTest(x, y);
            if (hit.part == Part::CheckBox)
                OnButtonDown(x, y, false);
            else if (hit.item)
                Notify(TLN_DBLCLK, hit.item, hit.column);
            return 0;
        }
        case platform::WM_KEYDOWN:
            if (auto* parent = dynamic_cast<gui::Window*>(parentWidget())) return gui::SendMessage(parent, message, wparam, lparam);
            return 0;
        case platform::WM_RBUTTONDOWN:
        case platform::WM_RBUTTONDBLCLK: OnButtonDown(x, y, true); return 0;
        case platform::WM_LBUTTONUP: {
            const Hit hit = HitTest(x, y);
            if (hit.item && hit.item->buttonShown && hit.item->buttonRect.Contains(x, y)) {
                if (auto* parent = dynamic_cast<gui::Window*>(parentWidget()))
                    gui::SendMessage(parent, WM_TREELIST_BUTTON, hit.item->buttonCode, reinterpret_cast<gui::LPARAM>(hit.item));
            }
            return 0;
        }
        case platform::WM_MOUSEWHEEL: {
            // The sign decides: a touchpad's small deltas scroll the way they point.
            const int delta = platform::WheelDeltaOf(wparam);
            if (delta != 0) gui::PostMessage(this, platform::WM_VSCROLL, delta > 0 ? platform::SB_LINEUP : platform::SB_LINEDOWN, 0);
            return 0;
        }
        case platform::WM_VSCROLL:
        case platform::WM_HSCROLL:
            OnScroll(message == platform::WM_VSCROLL ? platform::SB_VERT : platform::SB_HORZ, static_cast<std::uint32_t>(wparam & 0xFFFF),
                     static_cast<int>((wparam >> 16) & 0xFFFF));
            return 0;
        case platform::WM_ENABLE:
            if (header_) header_->EnableWindow(wparam != 0);
            update();
            return 0;
        default: return gui::Window::WindowProc(message, wparam, lparam);
    }
}

bool CTreeListCtrl::PreTranslateKeyDown(gui::WPARAM key) {
    const auto order = DisplayOrder();
    // OnKey indexes the display order, so with no column shown the key ends here.
    if (order.empty()) return true;
    if ((options_ & TLS_PLAIN_KEYS) && (key == platform::VK_SPACE || key == platform::VK_ADD || key == platform::VK_SUBTRACT))
        return true;
    if (std::find(order.begin(), order.end(), focusColumn_) == order.end()) focusColumn_ = 0;
    return OnKey(key);
}

// Moves by clicking rows through RowClick, so keys check, highlight and notify as the mouse does.
// Up on the first row and Down on the last do nothing, as another click would turn a lone checked
// row off.
bool CTreeListCtrl::OnKey(gui::WPARAM key) {
    const int count = GetCount();
    const int focus = focusItem_ ? RowIndexOf(focusItem_) : -1;
    const int rows = FullRowsShown();
    const int step = rows > 0 ? rows : 1;
    // A row that GetItem does not find is skipped, such as -1 from VK_END in an empty list.
    auto click = [&](int row) {
        if (CTreeListItem* item = GetItem(row)) RowClick(item, focusColumn_);
    };
    switch (key) {
        case platform::VK_UP:
            if (focus < 0)
                click(0);
            else if (focus > 0)
                click(focus - 1);
            return true;
        case platform::VK_DOWN:
            if (focus < 0)
                click(0);
            else if (focus + 1 < count)
                click(focus + 1);
            return true;
        case platform::VK_HOME: click(0); return true;
        case platform::VK_END: click(count - 1); return true;
        case platform::VK_LEFT:
        case platform::VK_RIGHT: {
            if ((options_ & TLS_PLAIN_KEYS) && gui::ShiftHeld()) return true;
            const auto order = DisplayOrder();
            const auto at = std::find(order.begin(), order.end(), focusColumn_);
            // With the order 2, 0, 1 and focus on column 0, Right goes to 1 and stays there, Left
            // goes to 2. A focus column that is not shown gives the first shown one.
            std::ptrdiff_t index = at == order.end() ? 0 : at - order.begin();
            if (at != order.end()) index = key == platform::VK_LEFT ? std::max<std::ptrdiff_t>(0, index - 1)
                                                                     : std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(order.size()) - 1, index + 1);
            focusColumn_ = order[static_cast<std::size_t>(index)];
            click(focus < 0 ? 0 : focus);
            return true;
        }
        case platform::VK_PRIOR:
            // Three cases: a focus above the view is scrolled to, a focus elsewhere goes to the
            // top row, and a focus on the top row turns the page. With 10 rows and topRow_ 25 that
            // shows and clicks row 15.
            if (focus >= 0 && focus < topRow_) {
                EnsureVisible(focusItem_, focusColumn_);
            } else if (topRow_ != focus) {
                click(topRow_);
            } else {
                ScrollTo(std::max(0, topRow_ - step), scrollX_);
                click(topRow_);
            }
            return true;
        case platform::VK_NEXT: {
            const int last_shown = std::min(rows > 0 ? topRow_ + rows - 1 : topRow_, count - 1);
            if (focus > last_shown) {
                EnsureVisible(focusItem_, focusColumn_);
            } else if (last_shown != focus) {
                click(last_shown);
            } else {
                const int target = std::min(focus + step, count - 1);
                // With 100 rows, 10 shown from 20 and focus on 29, the top moves to 30 and row 39
                // is clicked. From 80 with focus on 89 the test fails (90 < 90); clicking 99 then
                // scrolls to 90 through EnsureVisible.
                if (topRow_ + step < count - (rows > 0 ? rows : 1)) ScrollTo(topRow_ + step, scrollX_);
                click(target);
            }
            return true;
        }
        default: return false;
    }
}

}  // namespace uitoolkit
