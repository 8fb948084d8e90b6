/*
 * Drives message windows, popup boxes and toasts with synthetic clicks, keys and posted commands,
 * and checks their layout, result codes and lifetime. A modal test queues its input with Soon
 * before it calls DoModal, which returns only once the window has ended; the queued action runs
 * inside that loop, and the returned code is compared afterwards. Layout tests call Initialise
 * alone and read sizes and item rectangles without a loop. The current message window and the
 * current toast are shared state, reached through Open() and Current(), and a newer one displaces
 * the older.
 */
#include "uitoolkit/PopupWindows.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include "tests/support/ProcessEvents.h"
#include "uitoolkit/SkinImages.h"

namespace {

using namespace uitoolkit;

class PopupWindowsTest : public ::testing::Test {
protected:
    // A failed ASSERT here skips the test body, so no window is laid out without its skin images.
    void SetUp() override { ASSERT_TRUE(OpenSkinLibrary(SKIN_LIBRARY_PATH)); }
    // The windows are locals of the test bodies, so they are destroyed before the library closes.
    void TearDown() override { CloseSkinLibrary(); }
    // Runs `action` once the window's modal loop runs.
    static void Soon(std::function<void()> action) { QTimer::singleShot(0, std::move(action)); }
    static void Click(QWidget* window, QPoint at) { QTest::mouseClick(window, Qt::LeftButton, {}, at); }
    // Integer halves: the rectangle {30, 41, 310, 150} gives (170, 95).
    static QPoint Centre(const RECT& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }
};

// Exposes what the layout chose.
class InspectableMessage : public CMessageWindow {
public:
    using CMessageWindow::CMessageWindow;
    // Both accessors return the live item, whose rectangle holds the layout's result only after
    // Initialise or inside the modal loop.
    const CDaviraTextItem& Message() const { return messageItem; }
    const CDaviraImageItem& Close() const { return closeButton; }
};

// Lines the text breaks itself (a list of causes) all show above the button band.
TEST_F(PopupWindowsTest, EveryLineOfAManyLineMessageShows) {
    std::string text = "固件文件打开失败！无法升级。\n可能的原因：";
    // Each cause brings its own line break, so with the two lines above the text has eight lines
    // before any wrapping.
    for (int i = 1; i <= 6; ++i) text += "\n" + std::to_string(i) + ".固件文件所在的磁盘无法读取；";
    InspectableMessage window("一键刷机", nullptr, text, false);
    window.Initialise();
    const RECT& rect = window.Message().rect;
    // One pixel is enough, as the canvas only measures and nothing is painted.
    QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
    gui::Canvas canvas(&scratch);
    canvas.SetFont(SharedTextFont());
    // The width is the laid-out one, so the text wraps as it does in the window; DT_CALCRECT then
    // writes the height it needs into the rectangle.
    RECT needed{0, 0, rect.Width(), 0};
    canvas.DrawText(text, needed, gui::DT_CALCRECT | gui::DT_WORDBREAK);
    EXPECT_LE(needed.Height(), rect.Height());
    EXPECT_LE(rect.bottom, window.height() - 42);  // the button band
}

// The text box leaves 30 pixels at each side, 41 above and 50 below: 340 - 60 = 280 wide and 200 -
// 91 = 109 high, the proportion a longer message keeps.
TEST_F(PopupWindowsTest, AOneLineMessageGivesThe340By200Window) {
    InspectableMessage window("提示", nullptr, "设备已连接", false);
    window.Initialise();
    EXPECT_EQ(window.size(), QSize(340, 200));
    EXPECT_EQ(window.Message().rect, (RECT{30, 41, 310, 150}));
    EXPECT_EQ(window.Message().format, gui::DT_CENTER | gui::DT_VCENTER | gui::DT_SINGLELINE);
}

TEST_F(PopupWindowsTest, ALongMessageGrowsInTheProportion280To109) {
    std::string text;
    // No line breaks of its own: the text fits only if the window grows and wraps it.
    for (int i = 0; i < 12; ++i) text += "安装失败：设备存储空间不足，请清理后重试。";
    InspectableMessage window("提示", nullptr, text, true);
    window.Initialise();
    EXPECT_GT(window.width(), 340);
    EXPECT_GT(window.height(), 200);
    // Takes off the margins of the small window (60 and 91) and the extra room around the text, 40
    // across and one and a half lines down, leaving the box whose proportion is checked. The line
    // height comes from the font in use, so the check does not depend on one font's metrics.
    const double line = QFontMetrics(SharedTextFont()).height();
    const double box_width = window.width() - 60 - 40, box_height = window.height() - 91 - 1.5 * line;
    EXPECT_NEAR(box_width / box_height, 280.0 / 109.0, 0.1);
    EXPECT_TRUE(window.Message().format & gui::DT_WORDBREAK);
}

TEST_F(PopupWindowsTest, OkCancelAndCloseEndTheWindow) {
    // The points are functions because they depend on the window's size, which is known only after
    // layout. The buttons are 80 wide, 10 apart and 12 from the right edge: in a window 340 wide,
    // Cancel's centre is at x 288 and OK's at 198.
    for (const auto& [point_of, expected] : std::vector<std::pair<std::function<QPoint(InspectableMessage&)>, int>>{
             {[](InspectableMessage& w) { return QPoint(w.width() - 12 - 40, w.height() - 22); }, IDCANCEL},
             {[](InspectableMessage& w) { return QPoint(w.width() - 12 - 80 - 10 - 40, w.height() - 22); }, IDOK},
             {[](InspectableMessage& w) { return Centre(w.Close().rect); }, IDCANCEL}}) {
        InspectableMessage window("提示", nullptr, "确定要卸载吗？", true);
        Soon([&] { Click(&window, point_of(window)); });
        EXPECT_EQ(window.DoModal(), expected);
    }
}

// A question with three answers: each button ends it with its own code, the close button as
// Cancel, and the buttons carry the question's words.
TEST_F(PopupWindowsTest, AThirdChoiceEndsTheWindowWithItsOwnCode) {
    // Derived locally to reach the item list; a button is found by its command, so the test needs
    // no positions.
    struct Choice : InspectableMessage {
        using InspectableMessage::InspectableMessage;
        const CDaviraImageItem* ButtonOf(int command) const {
            for (const auto* item : imageItems)
                if (item->commandId == command) return item;
            return nullptr;
        }
    };
    for (const int command : {IDOK, IDCANCEL, CMessageWindow::kThirdChoice}) {
        Choice window("提示", nullptr, "已有同名文件", false);
        window.SetChoices("替换", "跳过", "保留两者");
        Soon([&] {
            ASSERT_NE(window.ButtonOf(command), nullptr);
            EXPECT_EQ(window.ButtonOf(IDOK)->text, "替换");
            EXPECT_EQ(window.ButtonOf(CMessageWindow::kThirdChoice)->text, "保留两者");
            // The third choice stands to the left of OK, without overlapping it.
            EXPECT_LT(window.ButtonOf(CMessageWindow::kThirdChoice)->rect.right, window.ButtonOf(IDOK)->rect.left);
            Click(&window, Centre(window.ButtonOf(command)->rect));
        });
        EXPECT_EQ(window.DoModal(), command);
    }
}

// The option under a question is ticked and unticked by clicks on it, and says so after the
// window has ended; a window without one has none.
TEST_F(PopupWindowsTest, TheOptionUnderAQuestionTicksByClicks) {
    // The option starts unticked and each click flips it, so only the single click leaves it
    // ticked.
    for (const int clicks : {0, 1, 2}) {
        CMessageWindow window("提示", nullptr, "已有同名文件", true);
        window.SetOption("其他同名的也这样处理");
        Soon([&] {
            const RECT place = window.OptionPlace();
            ASSERT_GT(place.Height(), 0);
            for (int i = 0; i < clicks; ++i) Click(&window, QPoint(place.left + 5, (place.top + place.bottom) / 2));
            gui::PostMessage(&window, platform::WM_COMMAND, IDOK, 0);
        });
        EXPECT_EQ(window.DoModal(), IDOK);
        EXPECT_EQ(window.OptionTicked(), clicks == 1) << clicks;
    }
    CMessageWindow plain("提示", nullptr, "确定吗？", true);
    plain.Initialise();
    // An empty rectangle is how a window without an option reports it.
    EXPECT_EQ(plain.OptionPlace().Height(), 0);
}

// The second window is only initialised and never runs a loop; that alone ends the first one's
// loop, with IDOK.
TEST_F(PopupWindowsTest, ASecondMessageWindowClosesTheFirst) {
    CMessageWindow first("提示", nullptr, "第一个", false);
    CMessageWindow second("提示", nullptr, "第二个", false);
    Soon([&] {
        second.Initialise();
        EXPECT_EQ(CMessageWindow::Open(), &second);
    });
    EXPECT_EQ(first.DoModal(), IDOK);
}

// The buttons are disabled before the loop starts and must still be so inside it. This window has
// a single button, so the rightmost place, which is Cancel in a question, is OK here.
TEST_F(PopupWindowsTest, DisabledButtonsAndKeysDoNotCloseIt) {
    CMessageWindow window("提示", nullptr, "正在备份，请稍候", false);
    window.Initialise();
    window.EnableMessageButtons(false);
    Soon([&] {
        Click(&window, QPoint(window.width() - 12 - 40, window.height() - 22));
        QTest::keyClick(&window, Qt::Key_Escape);
        QTest::keyClick(&window, Qt::Key_Return);
        EXPECT_TRUE(window.InModalLoop());
        window.EnableMessageButtons(true);
        Click(&window, QPoint(window.width() - 12 - 40, window.height() - 22));
    });
    EXPECT_EQ(window.DoModal(), IDOK);
}

TEST_F(PopupWindowsTest, SetMessageTextLaysTheWindowOutAgain) {
    InspectableMessage window("备份应用", nullptr, "正在备份", false);
    window.Initialise();
    EXPECT_EQ(window.size(), QSize(340, 200));
    std::string longer;
    for (int i = 0; i < 10; ++i) longer += "已备份的应用保存在电脑上的备份目录中，可随时还原。";
    ASSERT_EQ(CMessageWindow::Open(), &window);
    // The new layout is made within the call: the size is checked next, with no events handled in
    // between.
    CMessageWindow::Open()->SetMessageText(longer);
    EXPECT_GT(window.height(), 200);
    EXPECT_TRUE(window.Message().format & gui::DT_WORDBREAK);
}

// The bystander shows that the window is modal to its owner and not to the whole program.
TEST_F(PopupWindowsTest, OnlyTheOwnerIsDisabledWhileAPopupRuns) {
    gui::Window owner, bystander;
    owner.show();
    bystander.show();
    CMessageWindow window("提示", &owner, "设备已连接", false);
    Soon([&] {
        EXPECT_FALSE(owner.isEnabled());
        EXPECT_TRUE(bystander.isEnabled());
        window.EndDialog(IDOK);
    });
    EXPECT_EQ(window.DoModal(), IDOK);
    EXPECT_TRUE(owner.isEnabled());
}

// A toast goes by itself and takes no input: no toast ever holds the mouse or the focus.
TEST_F(PopupWindowsTest, AToastGoesByItselfAndTakesNoInput) {
    // Deleted later, as the event loop would (its own loop is not running here).
    const auto gone = [](const QPointer<CToastWnd>& toast) {
        // A null receiver means every object with such an event waiting; the QPointer turns null
        // once the toast is really deleted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return toast.isNull();
    };
    QWidget owner;
    owner.resize(400, 300);
    owner.show();
    QPointer<CToastWnd> toast = CToastWnd::Show("已加入下载队列", &owner, 200);
    ASSERT_TRUE(toast);
    EXPECT_EQ(CToastWnd::Current(), toast.data());
    EXPECT_TRUE(toast->isVisible());
    // The attribute lets mouse events pass within the program, the window flag does so at the
    // window system.
    EXPECT_TRUE(toast->testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_TRUE(toast->windowFlags().testFlag(Qt::WindowTransparentForInput));
    EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
    EXPECT_TRUE(testsupport::ProcessUntil([&] { return gone(toast); }, 5000)) << "gone by itself";
    EXPECT_EQ(CToastWnd::Current(), nullptr);
    // A second one replaces the first.
    QPointer<CToastWnd> first = CToastWnd::Show("一", &owner, 60000);
    // Both are given 60 seconds, so the first one going within 5 can only come from being
    // replaced.
    QPointer<CToastWnd> second = CToastWnd::Show("二", &owner, 60000);
    EXPECT_TRUE(testsupport::ProcessUntil([&] { return gone(first); }, 5000));
    EXPECT_EQ(CToastWnd::Current(), second.data());
    // Its time is far from up, so it is deleted here and not left to expire.
    delete second;
}

// A pop-up box moves when dragged by its top strip, never when its close button is pressed.
TEST_F(PopupWindowsTest, APopupBoxIsDraggedByItsCaptionNotByItsCloseButton) {
    class DragRecordingBox : public CPopupBoxDialog {
    public:
        using CPopupBoxDialog::CPopupBoxDialog;
        // Counts the drags in place of starting one, so no real window move begins during the
        // test.
        void StartCaptionDrag() override { ++drags; }
        QPoint CloseCentre() const { return Centre(closeButton.rect); }
        int drags = 0;
    };
    DragRecordingBox box(nullptr);
    box.Initialise();
    box.show();
    ASSERT_LE(box.CloseCentre().y(), 30);  // the close button lies in the strip
    QTest::mousePress(&box, Qt::LeftButton, {}, box.CloseCentre());
    // Checked before the release, because a drag starts at the press.
    EXPECT_EQ(box.drags, 0);
    QTest::mouseRelease(&box, Qt::LeftButton, {}, box.CloseCentre());
    box.WindowProc(platform::WM_MOUSEMOVE, 0, platform::MakeLParam(100, 12));  // the pointer moves over
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(100, 12));
    EXPECT_EQ(box.drags, 1);
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(100, 12));
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(100, 80));  // below the strip
    // Still 1: the press at y 80 added none.
    EXPECT_EQ(box.drags, 1);
}

TEST_F(PopupWindowsTest, APopupBoxTakesTheShapeOfItsBackground) {
    CPopupBoxDialog box(nullptr);
    box.Initialise();
    EXPECT_EQ(box.width(), CPopupBoxDialog::kWidth);
    EXPECT_FALSE(box.mask().contains(QPoint(0, 0)));  // the rounded corner is outside
    // An empty mask would pass the corner check as well, so a point well inside must be covered.
    EXPECT_TRUE(box.mask().contains(QPoint(245, 150)));
}

}  // namespace
