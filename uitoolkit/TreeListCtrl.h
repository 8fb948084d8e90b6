#pragma once

#include <QFont>
#include <QImage>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/Window.h"
#include "uitoolkit/TreeListItem.h"

namespace uitoolkit {

class CTreeListHeaderCtrl;

// Where InsertItem puts a row, and DeleteItem's "all".
inline CTreeListItem* const TLI_ROOT = reinterpret_cast<CTreeListItem*>(0xFFFF0001);
inline CTreeListItem* const TLI_LAST = reinterpret_cast<CTreeListItem*>(0xFFFF0002);
inline CTreeListItem* const TLI_FIRST = reinterpret_cast<CTreeListItem*>(0xFFFF0003);

// Sent to the parent when a row button is clicked: wparam the button code, lparam the row.
inline constexpr std::uint32_t WM_TREELIST_BUTTON = platform::WM_USER + 205;  // 1229

// WM_NOTIFY codes and their record.
inline constexpr std::int32_t TLN_CHECKCHANGED = -427;  // a check box click changed `item`
inline constexpr std::int32_t TLN_SELCHANGING = -450;   // before a click; -1 from the parent cancels it
inline constexpr std::int32_t TLN_SELCHANGED = -451;    // after it (`item` none outside every row)
inline constexpr std::int32_t TLN_DBLCLK = -3;           // a double click on `item`'s row, off its check box
inline constexpr std::int32_t TLN_COLUMNCLICK = -452;    // a click on `column`'s caption
struct NMTREELIST {
    gui::NMHDR hdr;
    CTreeListItem* item = nullptr;
    int column = -1;
};

// Option word bits (SetDefaultStyle sets the pages' choice: all but TLS_VERTICAL_GRID).
enum : std::uint32_t {
    TLS_CHECKBOXES = 0x1,
    TLS_ICONS = 0x2,
    TLS_HORIZONTAL_GRID = 0x4,
    TLS_VERTICAL_GRID = 0x8,
    TLS_FILL_HIGHLIGHT = 0x10,
    TLS_HEADER = 0x20,
    // Space and keypad +/- do nothing; Left and Right do nothing while Shift is held.
    TLS_PLAIN_KEYS = 0x40,
};

// The owner-drawn list of the pages: a header of columns above rows of one height, each with
// a check box, an icon and a text in the first column, texts in the others and an optional
// button at the end of the last. Keys the list does not use go to its parent. Rows below the top level are always shown, indented by 16
// pixels a level; no expand buttons are drawn.
class CTreeListCtrl : public gui::Window {
public:
    static constexpr const char* kClassName = "VidevaDizeZevu.TreeListCtrl";

    explicit CTreeListCtrl(QWidget* parent);
    ~CTreeListCtrl() override;

    void Create(const gui::RECT& rect, std::uintptr_t id);
    void SetDefaultStyle();
    void ApplyMainFont();

    int InsertColumn(const std::string& caption, std::uint32_t format);
    void SetColumnCaption(int column, const std::string& caption);
    void SetColumnWidth(int column, int width, int minimum, int maximum);
    void SetRowHeight(int height);
    int RowHeight() const { return rowHeight_; }
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    const CTreeListColumnInfo& Column(int column) const { return columns_.at(static_cast<std::size_t>(column)); }

    CTreeListItem* InsertItem(const std::string& text, CTreeListItem* parent = TLI_ROOT, CTreeListItem* position = TLI_LAST);
    void DeleteItem(CTreeListItem* item);
    void DeleteAllItems();
    // Redrawing and re-laying off while many rows change (WM_SETREDRAW); on again lays out
    // and repaints once.
    void SetRedraw(bool on);
    // The item of a row (display order, from 0), none past the end.
    CTreeListItem* GetItem(int row) const;
    int GetCount() const { return root_->rowCount - 1; }

    bool SetItemText(int column, CTreeListItem* item, const std::string& text);
    std::optional<std::string> GetItemText(int column, const CTreeListItem* item) const;
    gui::COLORREF GetItemTextColor(int column, const CTreeListItem* item) const;
    void SetItemImageFile(CTreeListItem* item, const std::string& path);
    // An icon already read and scaled (by a worker, away from the window thread).
    void SetItemImage(CTreeListItem* item, const QImage& image);
    void SetItemButton(CTreeListItem* item, const std::string& text, std::uint16_t code);
    // Checks or unchecks a row (none: clears every highlighted row), see the source.
    void SetCheck(CTreeListItem* item, bool on);
    int CountChecked() const;
    bool AllChecked() const;

    CTreeListItem* FocusItem() const { return focusItem_; }
    int FocusColumn() const { return focusColumn_; }
    const std::vector<CTreeListItem*>& HighlightedItems() const { return highlighted_; }
    int TopRow() const { return topRow_; }
    // Scrolls so that the item's row is the top one (as far as the list can scroll).
    void ShowAtTop(const CTreeListItem* item) { ScrollTo(std::max(0, RowIndexOf(item)), scrollX_); }
    int ScrollX() const { return scrollX_; }
    // Rows that fit whole in the rows area.
    int FullRowsShown() const;

    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;

    // For the header: the display order and the horizontal position.
    std::vector<int> DisplayOrder() const;
    const QFont& ListFont() const { return font_; }

protected:
    void OnPaint(gui::Canvas& canvas) override;
    bool PreTranslateKeyDown(gui::WPARAM key) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Part { None, CheckBox, Content };
    struct Hit {
        CTreeListItem* item = nullptr;
        int column = 0;
        Part part = Part::None;
    };

    Hit HitTest(int x, int y) const;
    gui::RECT RowsArea() const;
    int RowIndexOf(const CTreeListItem* item) const;
    int ColumnLeft(int column) const;  // in list coordinates, -1 when not shown
    int TotalWidth() const;

    void Relayout();
    void UpdateScrollBars();
    void ScrollTo(int top_row, int scroll_x);
    void EnsureVisible(const CTreeListItem* item, int column);
    gui::LRESULT Notify(std::int32_t code, CTreeListItem* item, int column = -1);
    void ClearHighlights();
    void RowClick(CTreeListItem* item, int column);
    void OnButtonDown(int x, int y, bool right);
    void OnMouseMove(int x, int y);
    void OnScroll(int bar, std::uint32_t request, int thumb);
    bool OnKey(gui::WPARAM key);
    void DrawRow(gui::Canvas& canvas, CTreeListItem& item, const gui::RECT& row);
    // Where column 0's text starts in its cell: past the level's indent, check box and icon.
    int TextIndent(const CTreeListItem& item) const;
    // The cell's text when it is too wide for its cell (shown cut, so the pointer over it
    // shows it whole), else "".
    std::string CutCellText(const CTreeListItem& item, int column) const;
    void FreeSubtree(CTreeListItem* item);
    void AdjustCounts(CTreeListItem* from, int items, int rows);
    template <typename F>
    void ForEachItem(F&& visit) const;

    friend class CTreeListHeaderCtrl;  // keeps the columns' drag values
    CTreeListHeaderCtrl* header_ = nullptr;
    std::vector<CTreeListColumnInfo> columns_;
    std::unique_ptr<CTreeListItem> root_;
    std::vector<CTreeListItem*> highlighted_;
    CTreeListItem* focusItem_ = nullptr;
    CTreeListItem* hoveredButton_ = nullptr;
    int focusColumn_ = 0;
    int rowHeight_ = 50;
    std::uint32_t options_ = 0;
    bool offscreen_ = true;
    bool redraw_ = true;
    int topRow_ = 0;
    int scrollX_ = 0;
    QFont font_;
    gui::COLORREF background_ = 0xE1E1E1;
    gui::COLORREF disabledBackground_ = 0xCCCCCC;
    gui::COLORREF highlight_ = 0xC0E9DA;
    gui::COLORREF textColour_ = kTreeListTextColour;
    gui::COLORREF gridColour_ = 0xD0D0D0;
    QImage defaultIcon_, checkStrip_, buttonStrip_, expandClosed_, expandOpen_;
};

// The header above the rows: captions on picture 117 that the mouse clicks (TLN_COLUMNCLICK to
// the list's parent), dividers it drags.
class CTreeListHeaderCtrl : public gui::Window {
public:
    static constexpr const char* kClassName = "VidevaDizeZevu.TreeListHeaderCtrl";
    static constexpr int kDividerReach = 4;

    explicit CTreeListHeaderCtrl(CTreeListCtrl* list);
    int PreferredHeight() const;
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;

protected:
    void OnPaint(gui::Canvas& canvas) override;

private:
    int DividerAt(int x) const;  // the column whose right edge is near x, -1 for none
    int ColumnAt(int x) const;   // the column under x, -1 for none

    CTreeListCtrl* list_;
    QImage background_;
    int dragColumn_ = -1;
    int pressedColumn_ = -1;  // a caption pressed away from the dividers
};

}  // namespace uitoolkit
