/*
 * Stores rows as a tree of linked items under a hidden root and paints them as one flat,
 * scrollable list. Every item counts the rows of its subtree, itself included, and those counts
 * translate between row numbers and items. Changes to rows, columns or sizes end in Relayout,
 * which limits the scroll position, places the header and asks for a repaint; OnPaint then draws
 * from `topRow_` down. While `redraw_` is off Relayout does nothing, so a batch of changes needs
 * one more call after it is on again. Items are raw pointers owned by the tree, and deleting one
 * also removes it from the highlight list, the focus and the hovered button.
 */
#include "uitoolkit/TreeListCtrl.h"

#include <QFontInfo>
#include <QFontMetrics>

#include <algorithm>

#include "uitoolkit/DaviraItems.h"
#include "uitoolkit/ListIcon.h"
#include "uitoolkit/SkinImages.h"

namespace uitoolkit {
namespace {

enum SkinPicture { kDefaultIcon = 103, kCheckStrip = 136, kButtonStrip = 127, kExpandClosed = 112, kExpandOpen = 114 };

constexpr int kFramePixels = 1;
constexpr int kCheckBoxLeft = 15;
constexpr int kCheckBoxSize = 16;
constexpr int kCheckBoxGap = 20;
constexpr int kTextGap = 18;
constexpr int kButtonRightGap = 10;
constexpr int kLevelIndent = 16;
constexpr int kMinimumRowHeight = 40;
constexpr int kDefaultRowHeight = 50;

}  // namespace

// Right wins over centre and bottom over top when both bits are set. A format of 0 gives a
// left-aligned cell but a centred caption, both centred vertically.
std::uint32_t ColumnDrawFormat(std::uint32_t format, bool caption) {
    // Cells default to the left, captions to the centre. A text too wide for its cell ends in an
    // ellipsis wherever it is aligned: centred, it would otherwise lose both its ends.
    const std::uint32_t left = caption ? TLF_CAPTION_LEFT : TLF_TEXT_LEFT;
    const std::uint32_t right = caption ? TLF_CAPTION_RIGHT : TLF_TEXT_RIGHT;
    // Captions have no centre bit to test: they are centred unless a left or right bit says
    // otherwise.
    const std::uint32_t centre = caption ? 0u : static_cast<std::uint32_t>(TLF_TEXT_CENTER);
    const std::uint32_t top = caption ? TLF_CAPTION_TOP : TLF_TEXT_TOP;
    const std::uint32_t bottom = caption ? TLF_CAPTION_BOTTOM : TLF_TEXT_BOTTOM;
    std::uint32_t flags = gui::DT_SINGLELINE | gui::DT_END_ELLIPSIS;
    if (format & right)
        flags |= gui::DT_RIGHT;
    else if ((format & centre) || (caption && !(format & left)))
        flags |= gui::DT_CENTER;
    if (format & bottom)
        flags |= gui::DT_BOTTOM;
    else if (!(format & top))
        flags |= gui::DT_VCENTER;
    return flags;
}

CTreeListCtrl::CTreeListCtrl(QWidget* parent) : gui::Window(parent), root_(std::make_unique<CTreeListItem>()) {
    setObjectName(kClassName);
    SetDoubleClicks(true);
    root_->owner = this;
    font_ = SharedTextFont();
    // The skin library must be open by now. Without it the pictures stay null, and DrawRow then
    // leaves out check boxes and row buttons.
    LoadPngResource(defaultIcon_, kDefaultIcon, true);
    LoadPngResource(checkStrip_, kCheckStrip, true);
    LoadPngResource(buttonStrip_, kButtonStrip, true);
    LoadPngResource(expandClosed_, kExpandClosed, true);
    LoadPngResource(expandOpen_, kExpandOpen, true);
    setFocusPolicy(Qt::StrongFocus);
    SetNonClientFrame(kFramePixels);
}

CTreeListCtrl::~CTreeListCtrl() {
    // Turned off first so that the Relayout inside DeleteItem returns at once instead of working
    // on the header and scroll bars of a window being destroyed.
    redraw_ = false;
    DeleteItem(TLI_ROOT);
}

void CTreeListCtrl::Create(const gui::RECT& rect, std::uintptr_t id) {
    SetDlgCtrlID(id);
    setGeometry(rect.left, rect.top, rect.Width(), rect.Height());
    // The order matters: the header must exist to receive the font in ApplyMainFont, and
    // SetRowHeight(-1) derives the height from that font.
    header_ = new CTreeListHeaderCtrl(this);
    ApplyMainFont();
    SetRowHeight(-1);
    Relayout();
    show();
}

void CTreeListCtrl::SetDefaultStyle() {
    options_ = TLS_CHECKBOXES | TLS_ICONS | TLS_HORIZONTAL_GRID | TLS_FILL_HIGHLIGHT | TLS_HEADER | TLS_PLAIN_KEYS;
    Relayout();
}

void CTreeListCtrl::ApplyMainFont() {
    font_ = SharedTextFont();
    setFont(font_);
    if (header_) header_->setFont(font_);
    Relayout();
}

void CTreeListCtrl::SetColumnCaption(int column, const std::string& caption) {
    // A column out of range throws here, whereas SetColumnWidth ignores it.
    columns_.at(static_cast<std::size_t>(column)).caption = caption;
    if (header_) header_->update();
}

int CTreeListCtrl::InsertColumn(const std::string& caption, std::uint32_t format) {
    CTreeListColumnInfo column;
    column.caption = caption;
    column.format = format;
    columns_.push_back(std::move(column));
    // Rows made before the column get a cell in it, so every column index is a valid cell.
    ForEachItem([](CTreeListItem& item) {
        item.texts.emplace_back();
        item.textColors.push_back(kTreeListTextColour);
    });
    Relayout();
    return static_cast<int>(columns_.size()) - 1;
}

void CTreeListCtrl::SetColumnWidth(int column, int width, int minimum, int maximum) {
    if (column < 0 || column >= ColumnCount()) return;
    auto& info = columns_[static_cast<std::size_t>(column)];
    info.minimumWidth = std::max(0, minimum);
    // A maximum of 0 means no limit, and one below the minimum is raised to it. Width 50 with
    // minimum 80 and maximum 60 gives 80 for all three.
    info.maximumWidth = maximum == 0 ? 0 : std::max(maximum, info.minimumWidth);
    info.width = std::max(width, info.minimumWidth);
    if (info.maximumWidth != 0) info.width = std::min(info.width, info.maximumWidth);
    Relayout();
}

void CTreeListCtrl::SetRowHeight(int height) {
    // -1 takes the height from the font and skips the minimum: 14 pixels give 19, then 20 after
    // rounding up to even. A font without a pixel size gives 20. Other heights below 40 become 50,
    // and 45 becomes 46.
    if (height == -1) {
        const int font_height = std::abs(font_.pixelSize() > 0 ? font_.pixelSize() : 0);
        height = font_height == 0 ? 20 : font_height + 5;
    } else if (height < kMinimumRowHeight) {
        height = kDefaultRowHeight;
    }
    if (height % 2) ++height;
    rowHeight_ = height;
    Relayout();
}

// --- items ---

template <typename F>
void CTreeListCtrl::ForEachItem(F&& visit) const {
    // Visits a whole sibling chain before the children below it, so this is not display order: A
    // with child a1, then B, is visited as A, B, a1. The root is left out. `visit` must not delete
    // the item, whose links are read afterwards.
    std::vector<CTreeListItem*> pending{root_->firstChild};
    while (!pending.empty()) {
        CTreeListItem* item = pending.back();
        pending.pop_back();
        for (; item; item = item->nextSibling) {
            visit(*item);
            if (item->firstChild) pending.push_back(item->firstChild);
        }
    }
}

void CTreeListCtrl::AdjustCounts(CTreeListItem* from, int items, int rows) {
    // Climbs to the root, whose parent is null, so that every ancestor's totals stay right.
    // GetCount, GetItem and RowIndexOf all depend on them.
    for (CTreeListItem* at = from; at; at = at->parent) {
        at->itemCount += items;
        at->rowCount += rows;
    }
}

CTreeListItem* CTreeListCtrl::InsertItem(const std::string& text, CTreeListItem* parent, CTreeListItem* position) {
    // TLI_ROOT is a marker and not an address, so it is replaced before `parent` is dereferenced.
    if (parent == TLI_ROOT || !parent) parent = root_.get();
    auto* item = new CTreeListItem;
    item->owner = this;
    item->parent = parent;
    item->level = parent->level + 1;
    // One cell per existing column, which keeps every column index valid for the row. With no
    // columns yet there is no cell for `text`, and it is dropped.
    item->texts.assign(columns_.size(), std::string());
    item->textColors.assign(columns_.size(), kTreeListTextColour);
    if (!item->texts.empty()) item->texts[0] = text;
    // A child starts with its parent's check bits but not its highlight, so it can be checked
    // without being in `highlighted_`.
    item->state = (item->state & ~(TLIS_CHECKED | TLIS_UNCHECKED)) | (parent->state & (TLIS_CHECKED | TLIS_UNCHECKED));

    if (!parent->firstChild || position == TLI_FIRST) {
        item->nextSibling = parent->firstChild;
        if (parent->firstChild) parent->firstChild->previousSibling = item;
        parent->firstChild = item;
    } else {
        CTreeListItem* after = position;
        // The markers must be tested before position->parent is read. A position under another
        // parent counts as TLI_LAST, so the row goes to the end of this parent's children.
        if (position == TLI_LAST || !position || position->parent != parent) {
            after = parent->firstChild;
            while (after->nextSibling) after = after->nextSibling;
        }
        item->previousSibling = after;
        item->nextSibling = after->nextSibling;
        if (after->nextSibling) after->nextSibling->previousSibling = item;
        after->nextSibling = item;
    }
    AdjustCounts(parent, 1, 1);
    Relayout();
    return item;
}

void CTreeListCtrl::FreeSubtree(CTreeListItem* item) {
    for (CTreeListItem* child = item->firstChild; child;) {
        // The sibling is read before the child is freed, since the child's links are gone
        // afterwards.
        CTreeListItem* next = child->nextSibling;
        FreeSubtree(child);
        child = next;
    }
    // Drops each stored pointer to the item before it is deleted, so none is left dangling.
    // Unlinking from the siblings and correcting the counts are left to DeleteItem.
    std::erase(highlighted_, item);
    if (focusItem_ == item) focusItem_ = nullptr;
    if (hoveredButton_ == item) hoveredButton_ = nullptr;
    delete item;
}

void CTreeListCtrl::DeleteItem(CTreeListItem* item) {
    if (item == TLI_ROOT) {
        for (CTreeListItem* child = root_->firstChild; child;) {
            CTreeListItem* next = child->nextSibling;
            FreeSubtree(child);
            child = next;
        }
        root_->firstChild = nullptr;
        // The root counts itself, so 1 is the empty state and GetCount returns 0.
        root_->itemCount = root_->rowCount = 1;
        topRow_ = 0;
        Relayout();
        return;
    }
    if (!item) return;
    CTreeListItem* parent = item->parent;
    if (item->previousSibling)
        item->previousSibling->nextSibling = item->nextSibling;
    else
        parent->firstChild = item->nextSibling;
    if (item->nextSibling) item->nextSibling->previousSibling = item->previousSibling;
    // Must run before FreeSubtree, because it reads the item's own counts: a row with two children
    // takes 3 rows off every ancestor.
    AdjustCounts(parent, -item->itemCount, -item->rowCount);
    FreeSubtree(item);
    Relayout();
}

void CTreeListCtrl::SetRedraw(bool on) {
    redraw_ = on;
    Relayout();
}

void CTreeListCtrl::DeleteAllItems() {
    const bool redraw = redraw_;
    redraw_ = false;
    DeleteItem(TLI_ROOT);
    // Restores the earlier value instead of turning redrawing on, so a clear within a
    // SetRedraw(false) batch does not end the batch.
    redraw_ = redraw;
    Relayout();
}

CTreeListItem* CTreeListCtrl::GetItem(int row) const {
    if (row < 0 || row >= GetCount()) return nullptr;
    // Whole subtrees are skipped by their row counts.
    CTreeListItem* at = root_->firstChild;
    // Example: A has children a1 and a2, and B follows. Row 2 is inside A's 3 rows, so it becomes
    // 1 among the children; a1 takes one row off, and a2 is returned at 0. Row 3 skips A whole and
    // lands on B.
    while (at) {
        if (row < at->rowCount) {
            if (row == 0) return at;
            --row;
            at = at->firstChild;
        } else {
            row -= at->rowCount;
            at = at->nextSibling;
        }
    }
    return nullptr;
}

int CTreeListCtrl::RowIndexOf(const CTreeListItem* item) const {
    // The inverse of GetItem: each level adds one for the item itself and all rows of the siblings
    // before it. With A (a1, a2) and B, a2 gives 1 at its own level and 2 in total. Null or the
    // root gives -1.
    int row = -1;
    for (const CTreeListItem* at = item; at && at != root_.get(); at = at->parent) {
        ++row;
        for (const CTreeListItem* before = at->previousSibling; before; before = before->previousSibling) row += before->rowCount;
    }
    return row;
}

bool CTreeListCtrl::SetItemText(int column, CTreeListItem* item, const std::string& text) {
    if (!item || column < 0 || static_cast<std::size_t>(column) >= item->texts.size()) return false;
    item->texts[static_cast<std::size_t>(column)] = text;
    if (redraw_) update();
    return true;
}

std::optional<std::string> CTreeListCtrl::GetItemText(int column, const CTreeListItem* item) const {
    // nullopt marks a missing item or column and is distinct from a cell holding an empty text.
    if (!item || column < 0 || static_cast<std::size_t>(column) >= item->texts.size()) return std::nullopt;
    return item->texts[static_cast<std::size_t>(column)];
}

gui::COLORREF CTreeListCtrl::GetItemTextColor(int column, const CTreeListItem* item) const {
    if (!item || column < 0 || static_cast<std::size_t>(column) >= item->textColors.size()) return kTreeListTextColour;
    return item->textColors[static_cast<std::size_t>(column)];
}

void CTreeListCtrl::SetItemImageFile(CTreeListItem* item, const std::string& path) {
    if (!item) return;
    item->state |= TLIS_OWN_IMAGE;
    // Drawing looks at whether the image is null, not at TLIS_OWN_IMAGE, so a null image shows the
    // default icon.
    item->image = ListIconFromFile(path);
    if (redraw_) update();
}

void CTreeListCtrl::SetItemImage(CTreeListItem* item, const QImage& image) {
    if (!item) return;
    item->state |= TLIS_OWN_IMAGE;
    // Brought to the premultiplied format that the skin pictures have, as both go through the same
    // AlphaBlend call.
    item->image = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (redraw_) update();
}

void CTreeListCtrl::SetItemButton(CTreeListItem* item, const std::string& text, std::uint16_t code) {
    if (!item) return;
    item->buttonText = text;
    item->buttonCode = code;
    item->buttonShown = true;
    if (redraw_) update();
}

void CTreeListCtrl::ClearHighlights() {
    // Covers just the rows in `highlighted_`; a row that took its check from its parent keeps it.
    // Repainting is left to the caller.
    for (CTreeListItem* item : highlighted_) item->state = (item->state & ~(TLIS_CHECKED | TLIS_HIGHLIGHTED)) | TLIS_UNCHECKED;
    highlighted_.clear();
}

// A highlighted row always leaves the highlight list unchecked; any other row follows `on`
// and, checked, joins the list first. The row becomes the focus and is scrolled into view.
void CTreeListCtrl::SetCheck(CTreeListItem* item, bool on) {
    if (!item) {
        ClearHighlights();
        if (redraw_) update();
        return;
    }
    if (std::find(highlighted_.begin(), highlighted_.end(), item) != highlighted_.end()) {
        std::erase(highlighted_, item);
        item->state = (item->state & ~(TLIS_CHECKED | TLIS_HIGHLIGHTED)) | TLIS_UNCHECKED;
    } else if (on) {
        item->state = (item->state & ~TLIS_UNCHECKED) | TLIS_CHECKED | TLIS_HIGHLIGHTED;
        // The newest row goes to the front, so HighlightedItems lists the latest check first.
        highlighted_.insert(highlighted_.begin(), item);
    } else {
        item->state = (item->state & ~(TLIS_CHECKED | TLIS_HIGHLIGHTED)) | TLIS_UNCHECKED;
    }
    focusItem_ = item;
    focusColumn_ = 0;
    EnsureVisible(item, 0);
    if (redraw_) update();
}

int CTreeListCtrl::CountChecked() const {
    int checked = 0;
    ForEachItem([&](const CTreeListItem& item) { checked += item.Checked() ? 1 : 0; });
    return checked;
}

// An empty list does not count as all checked.
bool CTreeListCtrl::AllChecked() const { return GetCount() > 0 && CountChecked() == GetCount(); }

// --- geometry ---

std::vector<int> CTreeListCtrl::DisplayOrder() const {
    std::vector<int> order;
    for (int column = 0; column < ColumnCount(); ++column)
        if (!(columns_[static_cast<std::size_t>(column)].format & TLF_HIDDEN)) order.push_back(column);
    return order;
}

int CTreeListCtrl::ColumnLeft(int column) const {
    int left = 0;
    for (const int shown : DisplayOrder()) {
        // Hidden columns take no room and give -1. With shown widths 100 and 60, the third shown
        // column starts at 160; the scroll offset is not subtracted.
        if (shown == column) return left;
        left += columns_[static_cast<std::size_t>(shown)].width;
    }
    return -1;
}

int CTreeListCtrl::TotalWidth() const {
    int total = 0;
    for (const int shown : DisplayOrder()) total += columns_[static_cast<std::size_t>(shown)].width;
    return total;
}

gui::RECT CTreeListCtrl::RowsArea() const {
    gui::RECT area = ClientRect();
    // isVisibleTo ignores whether the list itself is shown yet, so the layout is already right
    // before show(). The limit to area.bottom leaves an empty area, not a negative one, when the
    // header is taller than the client area.
    if (header_ && header_->isVisibleTo(this)) area.top = std::min(area.bottom, area.top + header_->height());
    return area;
}

// Rounds down: 275 pixels at 50 a row give 5, though OnPaint also draws the part of the sixth that
// fits.
int CTreeListCtrl::FullRowsShown() const { return rowHeight_ > 0 ? RowsArea().Height() / rowHeight_ : 0; }

void CTreeListCtrl::Relayout() {
    if (!redraw_) return;  // done once redrawing is on again
    UpdateScrollBars();
    if (header_) {
        // The header is also shown while no option is set at all, as in a list without
        // SetDefaultStyle.
        const bool shown = (options_ & TLS_HEADER) || options_ == 0;
        const gui::RECT client = ClientRect();
        header_->setGeometry(client.left, client.top, client.Width(), header_->PreferredHeight());
        header_->setVisible(shown);
        UpdateScrollBars();  // the header changes the rows area
        header_->update();
    }
    if (redraw_) update();
}

void CTreeListCtrl::UpdateScrollBars() {
    // Twice: one bar appearing can take the room that makes the other one needed.
    for (int pass = 0; pass < 2; ++pass) {
        const int rows = FullRowsShown();
        // With 12 rows and 5 fitting, the top row can reach 7. Counting at least one row as shown
        // lets the last row become the top one, but no further, in a very low window. The outer
        // max keeps the upper limit from falling below 0, which clamp does not allow.
        topRow_ = std::clamp(topRow_, 0, std::max(0, GetCount() - std::max(rows, 1)));
        const int view = RowsArea().Width();
        scrollX_ = std::clamp(scrollX_, 0, std::max(0, TotalWidth() - view));
        SetScrollInfo(platform::SB_VERT, GetCount(), rows, topRow_);
        SetScrollInfo(platform::SB_HORZ, TotalWidth(), view, scrollX_);
    }
}

void CTreeListCtrl::resizeEvent(QResizeEvent* event) {
    gui::Window::resizeEvent(event);
    Relayout();
}

// --- painting ---

void CTreeListCtrl::OnPaint(gui::Canvas& canvas) {
    const gui::RECT client = ClientRect();
    canvas.FillRect({0, 0, width(), height()}, gridColour_);  // the one-pixel frame
    canvas.FillRect(client, isEnabled() ? background_ : disabledBackground_);
    const gui::RECT area = RowsArea();
    canvas.Painter().save();
    // Keeps the partly visible bottom row and cells scrolled to the left from being painted
    // outside the rows area.
    canvas.Painter().setClipRect(QRect(area.left, area.top, area.Width(), area.Height()));
    canvas.SetFont(font_);
    const int width = TotalWidth();
    int y = area.top;
    for (int row = topRow_; row < GetCount() && y < area.bottom; ++row, y += rowHeight_) {
        CTreeListItem* item = GetItem(row);
        const gui::RECT band{area.left - scrollX_, y, area.left - scrollX_ + width, y + rowHeight_};
        DrawRow(canvas, *item, band);
        // Spans the whole area rather than the band, so the line reaches the right edge even when
        // the columns are narrower.
        if (options_ & TLS_HORIZONTAL_GRID) canvas.Line(area.left, band.bottom - 1, area.right, band.bottom - 1, gridColour_);
    }
    canvas.Painter().restore();
}

int CTreeListCtrl::TextIndent(const CTreeListItem& item) const {
    // Must add up to the same offset as the drawing in DrawRow. At level 2, a 48-pixel strip and a
    // 32-pixel icon give 16 + (15 + 16 + 20) + (32 + 18) = 117.
    int indent = kLevelIndent * std::max(0, item.level - 1);
    if ((options_ & TLS_CHECKBOXES) && !checkStrip_.isNull()) indent += kCheckBoxLeft + std::min(checkStrip_.width() / 3, kCheckBoxSize) + kCheckBoxGap;
    if (options_ & TLS_ICONS) indent += (item.image.isNull() ? defaultIcon_ : item.image).width() + kTextGap;
    return indent;
}

std::string CTreeListCtrl::CutCellText(const CTreeListItem& item, int column) const {
    if (column < 0 || static_cast<std::size_t>(column) >= item.texts.size() || static_cast<std::size_t>(column) >= columns_.size()) return {};
    const std::string& text = item.texts[static_cast<std::size_t>(column)];
    // A first column 200 wide with an indent of 117 leaves 83, so a 90-pixel text is returned
    // whole. A text that fits and a bad column both give "".
    const int room = columns_[static_cast<std::size_t>(column)].width - (column == 0 ? TextIndent(item) : 0);
    const int width = QFontMetrics(font_).horizontalAdvance(QString::fromStdString(text));
    return width > room ? text : std::string();
}

void CTreeListCtrl::DrawRow(gui::Canvas& canvas, CTreeListItem& item, const gui::RECT& band) {
    if ((options_ & TLS_FILL_HIGHLIGHT) && item.Highlighted()) canvas.FillRect(band, highlight_);
    const auto order = DisplayOrder();
    int x = band.left;
    for (std::size_t index = 0; index < order.size(); ++index) {
        const int column = order[index];
        const auto& info = columns_[static_cast<std::size_t>(column)];
        // A zero-width column is skipped entirely; if it is the last one, the row button is not
        // drawn either.
        if (info.width == 0) continue;
        gui::RECT cell{x, band.top, x + info.width, band.bottom};
        x += info.width;
        if (options_ & TLS_VERTICAL_GRID) canvas.Line(cell.right - 1, cell.top, cell.right - 1, cell.bottom, gridColour_);
        int content = cell.left;
        if (column == 0) {
            content += kLevelIndent * std::max(0, item.level - 1);
            if ((options_ & TLS_CHECKBOXES) && !checkStrip_.isNull()) {
                const int frame = std::min(checkStrip_.width() / 3, kCheckBoxSize);
                // The strip holds three frames side by side: unchecked, checked, and the one for
                // both bits set at once.
                const int index_of_frame = (item.state & TLIS_CHECKED) && (item.state & TLIS_UNCHECKED) ? 2 : item.Checked() ? 1 : 0;
                const int top = cell.top + (cell.Height() - kCheckBoxSize) / 2;
                // Steps by the full frame width even though at most 16 pixels are drawn: in a
                // 60-pixel strip the checked frame starts at 20.
                const int source_left = index_of_frame * (checkStrip_.width() / 3);
                canvas.AlphaBlend({content + kCheckBoxLeft, top, content + kCheckBoxLeft + frame, top + std::min(frame, checkStrip_.height())},
                                  checkStrip_, {source_left, 0, source_left + frame, std::min(frame, checkStrip_.height())});
                content += kCheckBoxLeft + frame + kCheckBoxGap;
            }
            if (options_ & TLS_ICONS) {
                const QImage& icon = item.image.isNull() ? defaultIcon_ : item.image;
                const int top = cell.top + (cell.Height() - icon.height()) / 2;
                canvas.AlphaBlend({content, top, content + icon.width(), top + icon.height()}, icon, {0, 0, icon.width(), icon.height()});
            }
        }
        gui::RECT text{cell.left + (column == 0 ? TextIndent(item) : 0), cell.top, cell.right, cell.bottom};
        canvas.SetTextColor(GetItemTextColor(column, &item));
        if (text.Width() > 0) canvas.DrawText(item.texts[static_cast<std::size_t>(column)], text, ColumnDrawFormat(info.format, false));

        const bool last = index + 1 == order.size();
        if (last && item.buttonShown && !buttonStrip_.isNull()) {
            // The strip holds four frames, of which 0 and 2 are used here. At 320 pixels wide each
            // is 80, and the hovered one starts at 160.
            const int w = buttonStrip_.width() / 4, h = buttonStrip_.height();
            const int right = cell.right - kButtonRightGap;
            // Stored on the item at every paint, with scrolling already included, so it is current
            // just for rows drawn since the last change. With cell.right 500 and an 80-pixel
            // button it spans 410 to 490.
            item.buttonRect = {right - w, cell.top + (cell.Height() - h) / 2, right, cell.top + (cell.Height() - h) / 2 + h};
            const int frame = item.buttonHovered ? 2 : 0;
            canvas.AlphaBlend(item.buttonRect, buttonStrip_, {frame * w, 0, frame * w + w, h});
            gui::RECT label = item.buttonRect;
            // The label follows the last column's alignment and text colour. It comes after the
            // cell's own text, so the button lies over any text that reaches it.
            canvas.DrawText(item.buttonText, label, ColumnDrawFormat(info.format, false));
        }
    }
}

}  // namespace uitoolkit
