/*
 * Drives a CTreeListCtrl with mouse, wheel, key and scroll input and checks its rows, its
 * notifications and its painted pixels. The fixture opens the skin library, sets the shared font,
 * shows a recording parent and puts a new list in it; tests then act on the list and read its
 * state or what the parent wrote down. Notes pile up in the parent, so a test that counts them
 * clears them between steps. Click positions come from the layout constants, which must agree with
 * the sizes MakeList gives the list.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWheelEvent>

#include <filesystem>
#include <vector>

#include "uitoolkit/DaviraItems.h"
#include "uitoolkit/SkinImages.h"
#include "uitoolkit/TreeListCtrl.h"
#include "tests/support/ProgramFolder.h"

namespace {

using namespace uitoolkit;

// The pages' parent: records what the list tells it and may refuse a selection change.
class RecordingParent : public gui::Window {
public:
    // Serves both records: a button report fills only the first two fields and leaves the column
    // at -1.
    struct Note {
        std::int32_t code;
        CTreeListItem* item;
        int column = -1;
    };
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override {
        if (message == platform::WM_NOTIFY) {
            const auto* record = reinterpret_cast<const NMTREELIST*>(lparam);
            EXPECT_EQ(record->hdr.idFrom, wparam);
            notes.push_back({record->hdr.code, record->item, record->column});
            // -1 refuses, and only the question asked before a selection change can be refused;
            // the other notifications get 0 whatever `refuse` says.
            return record->hdr.code == TLN_SELCHANGING && refuse ? -1 : 0;
        }
        if (message == platform::WM_KEYDOWN) {
            keys.push_back(wparam);
            return 0;
        }
        // A button report carries the button's own number in wparam and the row's item in lparam.
        if (message == WM_TREELIST_BUTTON) {
            buttons.push_back({static_cast<std::int32_t>(wparam), reinterpret_cast<CTreeListItem*>(lparam)});
            return 0;
        }
        return gui::Window::WindowProc(message, wparam, lparam);
    }
    std::vector<Note> notes, buttons;
    std::vector<gui::WPARAM> keys;
    bool refuse = false;
};

constexpr int kListId = 1010;
// Rows start at y = 31; the view's row 1 therefore covers 81 to 130.
constexpr int kRowsTop = 1 + 30;  // frame, header
constexpr int kRowHeight = 50;

class TreeListTest : public ::testing::Test {
protected:
    // The skin library and the font are set before MakeList, so the list is built and shown with
    // both in place.
    void SetUp() override {
        ASSERT_TRUE(OpenSkinLibrary(SKIN_LIBRARY_PATH));
        SetSharedTextFont(gui::MakeFont("Microsoft YaHei", 12));
        parent.resize(900, 400);
        parent.show();
        MakeList();
    }
    void TearDown() override { CloseSkinLibrary(); }

    // A fresh list as the pages make it: four columns, rows of 50, five rows in view.
    void MakeList() {
        // Deleting the old list first leaves a single list in the parent; on the first call the
        // pointer is null and delete does nothing. Item pointers taken from the old list are dead
        // after this.
        delete list;
        list = new CTreeListCtrl(&parent);
        // The height is 292: frame 2, header 30, five rows of 50, and 10 pixels over, which must
        // not count as a sixth full row.
        list->Create({0, 0, 820, 2 + 30 + 5 * kRowHeight + 10}, kListId);  // five whole rows
        list->SetDefaultStyle();
        list->SetRowHeight(kRowHeight);
        const char* captions[] = {"名称", "大小", "版本", ""};
        // The widths add up to 800, less than the list's 820, so nothing scrolls sideways until a
        // test widens a column.
        const int widths[] = {300, 150, 150, 200};
        for (int column = 0; column < 4; ++column) {
            list->InsertColumn(captions[column], column == 0 ? 0x104144 : 0x104444);
            list->SetColumnWidth(column, widths[column], 0, 0);
        }
        list->show();
    }

    void AddRows(int count) {
        for (int i = 0; i < count; ++i) list->InsertItem("row " + std::to_string(i));
    }
    // Visible row `row` (from the top of the view), in column 0's text or on its check box.
    static QPoint RowPoint(int row, int x = 200) { return {x, kRowsTop + row * kRowHeight + kRowHeight / 2}; }
    void Click(int row, int x = 200) { QTest::mouseClick(list, Qt::LeftButton, {}, RowPoint(row, x)); }
    void Key(Qt::Key key, Qt::KeyboardModifiers modifiers = {}) { QTest::keyClick(list, key, modifiers); }
    std::vector<int> CheckedRows() const {
        std::vector<int> rows;
        for (int row = 0; row < list->GetCount(); ++row)
            if (list->GetItem(row)->Checked()) rows.push_back(row);
        return rows;
    }
    // Kept apart from CheckedRows because a row's check and its highlight are separate states, and
    // the click rules have to keep both right.
    std::vector<int> HighlightedRows() const {
        std::vector<int> rows;
        for (int row = 0; row < list->GetCount(); ++row)
            if (list->GetItem(row)->Highlighted()) rows.push_back(row);
        return rows;
    }
    // The delta goes in as an angle, where 120 is one notch of an ordinary wheel. The list only
    // posts its scrolling, so TopRow() would still be the old one if the queue were not run here.
    void Wheel(int delta) {
        QWheelEvent event(QPointF(200, 100), list->mapToGlobal(QPointF(200, 100)), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(list, &event);
        QApplication::processEvents();  // the posted scroll request
    }

    RecordingParent parent;
    CTreeListCtrl* list = nullptr;
};

// x = 24, the middle of the 16-pixel box after the frame and the 15 pixels before it.
constexpr int kCheckBoxX = 1 + 15 + 8;

// A height under 40 falls back to 50 and an odd one goes up to the next even number, so 39 gives
// 50 but 41 gives 42. -1 is a case of its own that asks for a height from the font, and its result
// of 18 may lie below 40.
TEST_F(TreeListTest, RowHeightsAndColumnWidthsAreClamped) {
    struct HeightCase {
        int asked, stored;
    } heights[] = {{39, 50}, {41, 42}, {40, 40}, {0, 50}, {-5, 50}, {60, 60}, {61, 62}};
    for (const auto& c : heights) {
        list->SetRowHeight(c.asked);
        EXPECT_EQ(list->RowHeight(), c.stored) << c.asked;
    }
    list->SetRowHeight(-1);  // the 12-pixel font: 12 + 5, made even
    EXPECT_EQ(list->RowHeight(), 18);

    // A maximum of 0 means no limit, and a negative minimum becomes 0. A maximum below the minimum
    // is raised to it: limits 50 and 20 become 50 and 50, which brings a width of 100 down to 50.
    struct WidthCase {
        int width, minimum, maximum, stored_width, stored_minimum, stored_maximum;
    } widths[] = {
        {10, 30, 0, 30, 30, 0}, {500, 30, 200, 200, 30, 200}, {100, -5, 0, 100, 0, 0}, {100, 50, 20, 50, 50, 50},
    };
    for (const auto& c : widths) {
        list->SetColumnWidth(1, c.width, c.minimum, c.maximum);
        EXPECT_EQ(list->Column(1).width, c.stored_width);
        EXPECT_EQ(list->Column(1).minimumWidth, c.stored_minimum);
        EXPECT_EQ(list->Column(1).maximumWidth, c.stored_maximum);
    }
}

TEST_F(TreeListTest, ItemsTextsAndCounts) {
    CTreeListItem* a = list->InsertItem("a", TLI_ROOT, TLI_FIRST);
    CTreeListItem* b = list->InsertItem("b", TLI_ROOT, TLI_FIRST);
    CTreeListItem* c = list->InsertItem("c", TLI_ROOT, TLI_FIRST);
    EXPECT_EQ(list->GetItem(0), c);  // "first" puts new rows on top
    EXPECT_EQ(list->GetItem(2), a);
    EXPECT_EQ(list->GetItem(3), nullptr);
    EXPECT_EQ(list->GetItem(-1), nullptr);
    // The third argument may also be a sibling to insert behind. The order is now c, b, after b,
    // a.
    CTreeListItem* after_b = list->InsertItem("after b", TLI_ROOT, b);
    EXPECT_EQ(list->GetItem(2), after_b);
    // Children are rows too, found by the subtree counts.
    CTreeListItem* child = list->InsertItem("child", b, TLI_LAST);
    EXPECT_EQ(list->GetCount(), 5);
    EXPECT_EQ(list->GetItem(2), child);
    EXPECT_EQ(list->GetItem(3), after_b);
    // An item's count includes itself: b and its child make 2. GetItem() relies on these counts to
    // step over whole subtrees, so the order is c, b, child, after b, a.
    EXPECT_EQ(b->rowCount, 2);

    EXPECT_EQ(list->GetItemText(0, a).value_or("?"), "a");
    // The list has columns 0 to 3. An unset cell in a valid column gives an empty text, while
    // column 4 gives no value; the "?" fallback keeps the two apart.
    EXPECT_EQ(list->GetItemText(3, a).value_or("?"), "");
    EXPECT_FALSE(list->GetItemText(4, a));
    EXPECT_FALSE(list->SetItemText(4, a, "x"));
    EXPECT_EQ(list->GetItemTextColor(4, a), 0x555555u);
    // A colour set on the cell itself wins over the default one.
    a->textColors[1] = 0x0000FF;
    EXPECT_EQ(list->GetItemTextColor(1, a), 0x0000FFu);

    // A column added after the rows gets a cell in every one of them.
    const int added = list->InsertColumn("extra", 0x104444);
    EXPECT_TRUE(list->SetItemText(added, child, "late"));
    EXPECT_EQ(list->GetItemText(added, child).value_or("?"), "late");
    EXPECT_EQ(list->GetItemText(added, a).value_or("?"), "");

    EXPECT_FALSE(list->AllChecked() && list->GetCount() == 0);
    // Checking a row from code highlights it too, which puts it in the list that the deletion
    // below must clean up.
    list->SetCheck(b, true);
    EXPECT_EQ(list->HighlightedItems(), std::vector<CTreeListItem*>{b});
    // Five rows less b and its child leave three. A pointer left behind in the highlight list or
    // the focus would point at a deleted item.
    list->DeleteItem(b);  // its child goes with it, and both leave the highlight list
    EXPECT_EQ(list->GetCount(), 3);
    EXPECT_TRUE(list->HighlightedItems().empty());
    EXPECT_EQ(list->FocusItem(), nullptr);

    // The bit is set directly in the state, past SetCheck; a mixed row still counts as checked.
    c->state |= TLIS_CHECKED;  // mixed: both bits
    EXPECT_EQ(list->CountChecked(), 1);
    list->DeleteAllItems();
    EXPECT_EQ(list->GetCount(), 0);
    // An empty list does not count as all checked, though no row in it is unchecked.
    EXPECT_FALSE(list->AllChecked());
    CTreeListItem* only = list->InsertItem("only");
    list->SetCheck(only, true);
    EXPECT_TRUE(list->AllChecked());
}

// The click rules, one scripted sequence per case: rows checked or highlighted afterwards.
TEST_F(TreeListTest, ClicksFollowTheSelectionRules) {
    enum Action { kRow, kBox, kOutside, kRightRow, kRightBox, kDoubleBox, kDoubleRow };
    struct Step {
        Action action;
        int row;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        std::vector<int> checked, highlighted;
    } cases[] = {
        {"click selects", {{kRow, 1}}, {1}, {1}},
        {"click on another row moves it", {{kRow, 0}, {kRow, 1}}, {1}, {1}},
        {"second click on the lone row turns it off", {{kRow, 0}, {kRow, 1}, {kRow, 1}}, {}, {}},
        {"boxes check several", {{kBox, 0}, {kBox, 2}}, {0, 2}, {0, 2}},
        {"click on one of several keeps it alone", {{kBox, 0}, {kBox, 1}, {kRow, 0}}, {0}, {0}},
        {"box on a highlighted row unchecks it", {{kRow, 1}, {kBox, 1}}, {}, {}},
        {"outside clears", {{kBox, 0}, {kBox, 1}, {kOutside, 0}}, {}, {}},
        {"right click on a box is a row click", {{kBox, 0}, {kRightBox, 1}}, {1}, {1}},
        {"right click selects", {{kRightRow, 2}}, {2}, {2}},
        {"double click on a box toggles twice", {{kDoubleBox, 1}}, {}, {}},
        {"double click on a row is one click", {{kDoubleRow, 1}}, {1}, {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows are replaced before each case, so checks and highlights from the last one
        // cannot leak in.
        list->DeleteAllItems();
        AddRows(3);
        for (const auto& step : c.steps) {
            switch (step.action) {
                case kRow: Click(step.row); break;
                case kBox: Click(step.row, kCheckBoxX); break;
                // Only three rows exist, so the place of the view's row 4 is blank space below
                // them.
                case kOutside: QTest::mouseClick(list, Qt::LeftButton, {}, RowPoint(4)); break;
                case kRightRow: QTest::mouseClick(list, Qt::RightButton, {}, RowPoint(step.row)); break;
                case kRightBox: QTest::mouseClick(list, Qt::RightButton, {}, RowPoint(step.row, kCheckBoxX)); break;
                // As the desktop sends it: down, up, double click (in place of the second down), up.
                case kDoubleBox:
                    // The first click checks the row and the double click counts as a second one,
                    // which unchecks it again.
                    Click(step.row, kCheckBoxX);
                    QTest::mouseDClick(list, Qt::LeftButton, {}, RowPoint(step.row, kCheckBoxX));
                    break;
                case kDoubleRow:
                    // Here the double click must be ignored after the first click; taken as
                    // another click on the lone selected row, it would turn the row off.
                    Click(step.row);
                    QTest::mouseDClick(list, Qt::LeftButton, {}, RowPoint(step.row));
                    break;
            }
        }
        EXPECT_EQ(CheckedRows(), c.checked);
        EXPECT_EQ(HighlightedRows(), c.highlighted);
    }
}

// A box click sends one note and asks nothing. A row click asks first and reports afterwards, so a
// refusal shows as a single note with the selection and the focus left where they were.
TEST_F(TreeListTest, TheParentHearsAndMayRefuse) {
    AddRows(3);
    Click(1, kCheckBoxX);
    ASSERT_EQ(parent.notes.size(), 1u);
    EXPECT_EQ(parent.notes[0].code, TLN_CHECKCHANGED);
    EXPECT_EQ(parent.notes[0].item, list->GetItem(1));

    parent.notes.clear();
    Click(2);
    ASSERT_EQ(parent.notes.size(), 2u);
    EXPECT_EQ(parent.notes[0].code, TLN_SELCHANGING);
    EXPECT_EQ(parent.notes[1].code, TLN_SELCHANGED);
    EXPECT_EQ(parent.notes[1].item, list->GetItem(2));
    EXPECT_EQ(list->FocusItem(), list->GetItem(2));

    parent.notes.clear();
    parent.refuse = true;
    Click(0);
    ASSERT_EQ(parent.notes.size(), 1u);
    EXPECT_EQ(CheckedRows(), std::vector<int>{2});
    EXPECT_EQ(list->FocusItem(), list->GetItem(2));

    parent.refuse = false;
    parent.notes.clear();
    // Clicking blank space asks as well, then reports a change to no item.
    QTest::mouseClick(list, Qt::LeftButton, {}, RowPoint(4));
    ASSERT_EQ(parent.notes.size(), 2u);
    EXPECT_EQ(parent.notes[1].code, TLN_SELCHANGED);
    EXPECT_EQ(parent.notes[1].item, nullptr);
    EXPECT_EQ(list->FocusItem(), list->GetItem(2));  // the focus stays
}

// A text wider than its cell ends in an ellipsis however it is aligned: never cut at both ends.
TEST(TreeListFormatTest, EveryAlignmentEllipsesATextTooWide) {
    const std::uint32_t formats[] = {0, TLF_TEXT_CENTER, TLF_TEXT_RIGHT, TLF_TEXT_LEFT | TLF_TEXT_TOP};
    for (const std::uint32_t format : formats) {
        EXPECT_TRUE(ColumnDrawFormat(format, false) & gui::DT_END_ELLIPSIS) << format;
        EXPECT_TRUE(ColumnDrawFormat(format, true) & gui::DT_END_ELLIPSIS) << format;
    }
}

TEST_F(TreeListTest, RowButtonsReportOnReleaseInside) {
    AddRows(2);
    list->SetItemButton(list->GetItem(1), "安装", 7);
    list->grab();  // paints, which places the buttons
    const gui::RECT button = list->GetItem(1)->buttonRect;
    // Before the first paint the button has no place, and the clicks below would miss it.
    ASSERT_GT(button.Width(), 0);
    const QPoint inside((button.left + button.right) / 2, (button.top + button.bottom) / 2);
    QTest::mouseMove(list, inside);
    EXPECT_TRUE(list->GetItem(1)->buttonHovered);
    QTest::mouseClick(list, Qt::LeftButton, {}, inside);
    ASSERT_EQ(parent.buttons.size(), 1u);
    EXPECT_EQ(parent.buttons[0].code, 7);
    EXPECT_EQ(parent.buttons[0].item, list->GetItem(1));
    EXPECT_FALSE(list->GetItem(1)->Checked());  // the button acts; the row's check stays as it was

    QTest::mousePress(list, Qt::LeftButton, {}, inside);
    // Let go 20 pixels left of the button, the press is dropped. The count checked below still
    // being 1 covers this and the click on the row without a button.
    QTest::mouseRelease(list, Qt::LeftButton, {}, QPoint(button.left - 20, inside.y()));
    QTest::mouseClick(list, Qt::LeftButton, {}, RowPoint(0));  // a row without a button
    EXPECT_EQ(parent.buttons.size(), 1u);
    QTest::mouseMove(list, RowPoint(0));
    EXPECT_FALSE(list->GetItem(1)->buttonHovered);
}

// A text cut to its cell shows whole under the pointer; one that fits has no tip.
TEST_F(TreeListTest, ACutTextShowsWholeUnderThePointer) {
    AddRows(2);
    const std::string sentence = "安装失败：平板的存储空间不足。请删除一些文件或不用的应用后重试。";
    list->SetItemText(1, list->GetItem(0), sentence);
    list->SetItemText(1, list->GetItem(1), "2.31M");
    // x = 375 is the middle of column 1, which runs from about 300 to 450. The sentence is far
    // wider than those 150 pixels, while "2.31M" fits.
    QTest::mouseMove(list, RowPoint(0, 300 + 75));
    EXPECT_EQ(list->toolTip().toStdString(), sentence);
    QTest::mouseMove(list, RowPoint(1, 300 + 75));
    EXPECT_TRUE(list->toolTip().isEmpty());
    QTest::mouseMove(list, RowPoint(0));  // "row 0" fits
    EXPECT_TRUE(list->toolTip().isEmpty());
}

// Moving up or down takes the check along, so the row left behind is unchecked. Left toggles the
// lone row and keeps the focus on it; right moves only the focus column and stops at 3, the last
// of four.
TEST_F(TreeListTest, KeysMoveTheSelection) {
    struct Case {
        const char* name;
        std::vector<Qt::Key> keys;
        std::vector<int> checked;
        int focus_row;  // -1: none
        int focus_column;
    } cases[] = {
        {"down from nothing takes the first row", {Qt::Key_Down}, {0}, 0, 0},
        {"down, down", {Qt::Key_Down, Qt::Key_Down}, {1}, 1, 0},
        {"up on the first row changes nothing", {Qt::Key_Home, Qt::Key_Up}, {0}, 0, 0},
        {"down on the last row changes nothing", {Qt::Key_End, Qt::Key_Down}, {2}, 2, 0},
        {"left on the lone row turns it off", {Qt::Key_Home, Qt::Key_Left}, {}, 0, 0},
        {"a second left turns it on", {Qt::Key_Home, Qt::Key_Left, Qt::Key_Left}, {0}, 0, 0},
        {"right moves the focus column", {Qt::Key_Home, Qt::Key_Right, Qt::Key_Right}, {0}, 0, 2},
        {"right stays at the last column", {Qt::Key_End, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right, Qt::Key_Right}, {2}, 2, 3},
        {"space does nothing", {Qt::Key_Home, Qt::Key_Space}, {0}, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new list, not just new rows: the focus column belongs to the list and would carry over
        // from the case before.
        MakeList();
        AddRows(3);
        for (const Qt::Key key : c.keys) Key(key);
        EXPECT_EQ(CheckedRows(), c.checked);
        EXPECT_EQ(list->FocusItem(), c.focus_row < 0 ? nullptr : list->GetItem(c.focus_row));
        EXPECT_EQ(list->FocusColumn(), c.focus_column);
    }
}

// Keys the list takes never reach the window's own key handling; with no column shown, none do.
TEST_F(TreeListTest, SwallowedKeys) {
    // Sits in front of the list's own WindowProc and writes down the key messages that get that
    // far; a key the list swallows earlier leaves no trace here.
    struct Probe : CTreeListCtrl {
        using CTreeListCtrl::CTreeListCtrl;
        gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override {
            if (message == platform::WM_KEYDOWN) seen.push_back(wparam);
            return CTreeListCtrl::WindowProc(message, wparam, lparam);
        }
        std::vector<gui::WPARAM> seen;
    };
    auto* probe = new Probe(&parent);
    probe->Create({0, 0, 400, 200}, 1);
    probe->SetDefaultStyle();
    // With its only column hidden the list has nothing to move through, so even the down key must
    // leave the row unchecked.
    probe->InsertColumn("only", 0x104144 | TLF_HIDDEN);
    probe->InsertItem("row");
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_Down, Qt::Key_Return}) QTest::keyClick(probe, key);
    EXPECT_TRUE(probe->seen.empty());
    EXPECT_FALSE(probe->GetItem(0)->Checked());

    probe->InsertColumn("shown", 0x104444);
    for (const Qt::Key key : {Qt::Key_A, Qt::Key_Down, Qt::Key_Space, Qt::Key_Return}) QTest::keyClick(probe, key);
    QTest::keyClick(probe, Qt::Key_Plus, Qt::KeypadModifier);
    // Of these five keys only A and Return pass through; down, space and keypad plus are
    // swallowed. The extra parentheses keep the macro from splitting its arguments at the comma
    // inside the braces.
    EXPECT_EQ(probe->seen, (std::vector<gui::WPARAM>{'A', platform::VK_RETURN}));
    EXPECT_TRUE(probe->GetItem(0)->Checked());
}

TEST_F(TreeListTest, PagingOverAHundredRows) {
    AddRows(100);
    ASSERT_EQ(list->FullRowsShown(), 5);
    Key(Qt::Key_Home);
    Key(Qt::Key_PageDown);  // to the last visible row
    EXPECT_EQ(list->FocusItem(), list->GetItem(4));
    EXPECT_EQ(list->TopRow(), 0);
    Key(Qt::Key_PageDown);  // a page further, the view following
    EXPECT_EQ(list->FocusItem(), list->GetItem(9));
    // Five full rows are shown, so focus row 9 at the bottom puts row 5 on top.
    EXPECT_EQ(list->TopRow(), 5);
    // From row 9 it takes 18 pages of five to reach row 99; the other 12 presses show that the end
    // holds.
    for (int i = 0; i < 30; ++i) Key(Qt::Key_PageDown);
    EXPECT_EQ(list->FocusItem(), list->GetItem(99));
    EXPECT_EQ(list->TopRow(), 95);
    Key(Qt::Key_PageUp);  // to the first visible row
    EXPECT_EQ(list->FocusItem(), list->GetItem(95));
    Key(Qt::Key_PageUp);
    EXPECT_EQ(list->FocusItem(), list->GetItem(90));
    EXPECT_EQ(list->TopRow(), 90);
    EXPECT_EQ(CheckedRows(), std::vector<int>{90});

    // Scrolled away from the focus, paging brings the focus back first.
    list->WindowProc(platform::WM_VSCROLL, platform::SB_TOP, 0);
    EXPECT_EQ(list->TopRow(), 0);
    Key(Qt::Key_PageDown);
    EXPECT_EQ(list->FocusItem(), list->GetItem(90));
    // The focus does not move on this press. The view follows just far enough to show row 90 at
    // the bottom, and 90 - 4 = 86.
    EXPECT_EQ(list->TopRow(), 86);
}

// With 20 rows and five in view the top row can go no further than 15. The requests build on one
// another, so their order matters: one line down gives 1, a page of five more gives 6, the bottom
// gives 15 and a page up gives 10.
TEST_F(TreeListTest, ScrollBarsAndWheel) {
    AddRows(20);
    struct Case {
        std::uint32_t message;
        std::uint64_t wparam;
        int top;
    } requests[] = {
        {platform::WM_VSCROLL, platform::SB_LINEDOWN, 1},   {platform::WM_VSCROLL, platform::SB_PAGEDOWN, 6},
        {platform::WM_VSCROLL, platform::SB_BOTTOM, 15},    {platform::WM_VSCROLL, platform::SB_LINEDOWN, 15},
        {platform::WM_VSCROLL, platform::SB_PAGEUP, 10},    {platform::WM_VSCROLL, platform::MakeWParam(platform::SB_THUMBTRACK, 3), 3},
        {platform::WM_VSCROLL, platform::SB_TOP, 0},        {platform::WM_VSCROLL, platform::SB_LINEUP, 0},
    };
    for (const auto& r : requests) {
        list->WindowProc(r.message, r.wparam, 0);
        EXPECT_EQ(list->TopRow(), r.top) << r.wparam;
    }
    // A thumb request packs its position into the upper half of wparam. Starting at 10 leaves the
    // wheel room both ways.
    list->WindowProc(platform::WM_VSCROLL, platform::MakeWParam(platform::SB_THUMBTRACK, 10), 0);
    // An event moves one row by its sign alone: 15 scrolls as far as a whole notch of 120, and a
    // positive delta goes up.
    struct WheelCase {
        int delta, top;
    } wheels[] = {{+15, 9}, {-15, 10}, {+120, 9}, {-120, 10}};
    for (const auto& w : wheels) {
        Wheel(w.delta);
        EXPECT_EQ(list->TopRow(), w.top) << w.delta;
    }

    // Wider columns than the view: the horizontal bar counts pixels.
    list->SetColumnWidth(3, 600, 0, 0);
    // A line is one pixel here, where the vertical bar counts rows.
    list->WindowProc(platform::WM_HSCROLL, platform::SB_LINEDOWN, 0);
    EXPECT_EQ(list->ScrollX(), 1);
    list->WindowProc(platform::WM_HSCROLL, platform::SB_BOTTOM, 0);
    // The columns are now 300 + 150 + 150 + 600 = 1200 pixels wide, and the last position shows
    // their right end at the edge of the view.
    EXPECT_EQ(list->ScrollX(), 1200 - list->ClientRect().Width());
}

TEST_F(TreeListTest, PaintsStatesAndIcons) {
    AddRows(3);
    Click(1);
    testsupport::ProgramFolder program;
    QImage red(48, 48, QImage::Format_ARGB32);
    red.fill(Qt::red);
    ASSERT_TRUE(red.save(QString::fromStdString(program / "red.png")));
    // The name says picture but the content cannot be decoded, which leads to the fallback icon.
    testsupport::WriteFile(program / "fake.png", "not a picture");
    list->SetItemImageFile(list->GetItem(0), program / "red.png");
    list->SetItemImageFile(list->GetItem(2), program / "fake.png");
    EXPECT_FALSE(list->GetItem(0)->image.isNull());
    EXPECT_TRUE(list->GetItem(2)->image.isNull());  // drawn with the default icon
    // The flag stays set after the failed load, so it tells that a file was given, not that a
    // picture exists.
    EXPECT_TRUE(list->GetItem(2)->state & TLIS_OWN_IMAGE);

    const QImage shot = list->grab().toImage();
    // x = 62, a point inside the icon; red there shows that the file's picture was drawn.
    const int icon_x = 1 + 15 + 16 + 20 + 10;
    // Only column 0 has text, so x = 600 shows the plain row background.
    EXPECT_EQ(shot.pixelColor(600, RowPoint(1).y()), gui::ToQColor(0xC0E9DA));  // highlighted row
    EXPECT_EQ(shot.pixelColor(600, RowPoint(0).y()), gui::ToQColor(0xE1E1E1));
    EXPECT_EQ(shot.pixelColor(icon_x, RowPoint(0).y()), QColor(Qt::red));
    QImage default_icon;
    ASSERT_TRUE(LoadPngResource(default_icon, 103, true));
    EXPECT_NE(shot.pixelColor(icon_x, RowPoint(2).y()), gui::ToQColor(0xE1E1E1));
    // y = 31 + 25 + 25 - 1 = 80, the last pixel line of row 0, where the grid line lies.
    EXPECT_EQ(shot.pixelColor(600, RowPoint(0).y() + kRowHeight / 2 - 1), gui::ToQColor(0xD0D0D0));  // grid line

    // Disabling the list must reach its header as well, and changes the background of the rows.
    list->EnableWindow(false);
    EXPECT_FALSE(list->findChild<CTreeListHeaderCtrl*>()->isEnabled());
    EXPECT_EQ(list->grab().toImage().pixelColor(600, RowPoint(0).y()), gui::ToQColor(0xCCCCCC));
}

}  // namespace

namespace {

TEST_F(TreeListTest, DraggingAHeaderDividerResizesWithinTheLimits) {
    AddRows(2);
    auto* header = list->findChild<CTreeListHeaderCtrl*>();
    ASSERT_NE(header, nullptr);
    auto drag = [&](int from, int to) {
        QTest::mousePress(header, Qt::LeftButton, {}, QPoint(from, 15));
        QTest::mouseMove(header, QPoint(to, 15));
        QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(to, 15));
    };
    // The width follows the pointer's travel: 300 + 60 = 360.
    drag(300, 360);
    EXPECT_EQ(list->Column(0).width, 360);
    list->SetColumnWidth(0, 300, 100, 320);
    // Pressing one pixel off the divider still takes hold of it. The travel of 99 would give 399,
    // so the maximum of 320 decides.
    drag(301, 400);
    EXPECT_EQ(list->Column(0).width, 320);
    drag(320, 100);
    EXPECT_EQ(list->Column(0).width, 100);
    // With column 0 at 100 wide the dividers are at 100, 250 and 400, so a press at 200 takes hold
    // of none.
    drag(200, 260);  // not on a divider
    EXPECT_EQ(list->Column(0).width, 100);
}

// What a window that opens rows needs: a double click on a row (not on its check box), a click
// on a caption (not a drag of a divider), and the keys the list has no use for.
TEST_F(TreeListTest, TheParentHearsDoubleClicksCaptionClicksAndOtherKeys) {
    AddRows(3);
    list->SetFocus();
    // Selection and check notes arrive in between, so only those with the wanted code are picked
    // out.
    auto codes = [&](std::int32_t code) {
        std::vector<RecordingParent::Note> found;
        for (const auto& note : parent.notes)
            if (note.code == code) found.push_back(note);
        return found;
    };
    QTest::mouseDClick(list, Qt::LeftButton, {}, RowPoint(2));
    ASSERT_EQ(codes(TLN_DBLCLK).size(), 1u);
    EXPECT_EQ(codes(TLN_DBLCLK)[0].item, list->GetItem(2));
    QTest::mouseDClick(list, Qt::LeftButton, {}, RowPoint(1, kCheckBoxX));
    // Still the one from row 2: on the check box a double click is not reported as opening the
    // row.
    EXPECT_EQ(codes(TLN_DBLCLK).size(), 1u);

    auto* header = list->findChild<CTreeListHeaderCtrl*>();
    ASSERT_NE(header, nullptr);
    // x = 380 lies in column 1, between the dividers at 300 and 450.
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(380, 15));
    QTest::mouseClick(header, Qt::LeftButton, {}, QPoint(300, 15));  // the divider
    QTest::mousePress(header, Qt::LeftButton, {}, QPoint(100, 15));
    QTest::mouseRelease(header, Qt::LeftButton, {}, QPoint(500, 15));  // pressed on one, let go on another
    ASSERT_EQ(codes(TLN_COLUMNCLICK).size(), 1u);
    EXPECT_EQ(codes(TLN_COLUMNCLICK)[0].column, 1);

    // The list uses the down key itself, so it is the one key of the six missing from the parent's
    // record.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Backspace, Qt::Key_Delete, Qt::Key_F2, Qt::Key_F5, Qt::Key_Down}) Key(key);
    EXPECT_EQ(parent.keys, (std::vector<gui::WPARAM>{platform::VK_RETURN, platform::VK_BACK, platform::VK_DELETE, platform::VK_F2,
                                                     platform::VK_F5}));
}

}  // namespace
