/*
 * Checks how picture buttons, links and grouped pictures answer the mouse and what they paint,
 * then calls the drawing functions directly on images in memory. In the mouse tests a QTest event
 * reaches the window, the window hands it to the base dialog's tracking, the item's state changes,
 * and a command may come back to the window, which records it. The tests then compare the state,
 * the recorded commands and often one pixel of a fresh grab. Each fixture test gets its own
 * window, so no state or command carries over to the next.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTest>

#include <set>
#include <vector>

#include "uitoolkit/DaviraBaseDialog.h"

namespace {

using namespace uitoolkit;

// Indexed by frame: 0 normal, 1 hover, 2 pressed, 3 disabled. The colours all differ, so a single
// pixel tells which frame was drawn.
constexpr QColor kFrameColours[4] = {QColor(200, 0, 0), QColor(0, 200, 0), QColor(0, 0, 200), QColor(90, 90, 90)};

// A four-frame strip, each frame a plain colour.
QImage Strip(int frame_width, int height) {
    // With a frame_width of 40 the image is 160 wide and its third frame covers x 80 to 119.
    QImage image(frame_width * 4, height, QImage::Format_ARGB32_Premultiplied);
    for (int frame = 0; frame < 4; ++frame)
        for (int x = 0; x < frame_width; ++x)
            for (int y = 0; y < height; ++y) image.setPixelColor(frame * frame_width + x, y, kFrameColours[frame]);
    return image;
}

// Wired to the mouse as pages are: moves hover, presses press, releases as the base does.
class PageLikeWindow : public CDaviraBaseDialog {
public:
    PageLikeWindow() {
        resize(300, 200);
        OnInitDialog();
        button.image = Strip(40, 20);
        button.owner = this;
        // The two lengths are the top and the right edge; the left edge follows from the width of
        // one frame. Top 10 and right 50 with a 40 by 20 frame give {10, 10, 50, 30}.
        PlaceImageItem(button, 10, 50, std::nullopt, 1001);
        // The inherited lists hold the addresses of these members, so an item must stay in place
        // as long as it is listed.
        imageItems.push_back(&button);
        link.text = "如何开启";
        PlaceTextItem(link, 40, this, 10, std::nullopt, 2001);
        textItems.push_back(&link);
        for (int i = 0; i < 2; ++i) {
            group[i].image = Strip(30, 20);
            group[i].owner = this;
            // Right edges 40 and 90 with frames 30 wide put the two items at x 10 to 40 and x 60
            // to 90, both at y 100 to 120.
            PlaceImageItem(group[i], 100, 40 + 50 * i, std::nullopt, 3001 + i);
            groupItems.push_back(&group[i]);
        }
    }
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override {
        const int x = platform::XFromLParam(lparam), y = platform::YFromLParam(lparam);
        switch (message) {
            // Commands end here and are kept in order of arrival, so a test sees a missing command
            // as well as a repeated one.
            case platform::WM_COMMAND: commands.push_back(static_cast<int>(wparam)); return 0;
            case platform::WM_MOUSEMOVE: TrackPageMove(x, y); return 0;
            case platform::WM_LBUTTONDOWN: TrackPagePress(x, y); return 0;
            default: return CDaviraBaseDialog::WindowProc(message, wparam, lparam);
        }
    }
    void OnDraw(gui::Canvas& canvas) override {
        canvas.FillRect({0, 0, width(), height()}, gui::RGB(234, 234, 234));
        DrawImageItem(canvas, button);
        DrawTextItem(canvas, link);
        for (const auto& item : group) DrawImageItem(canvas, item);
    }

    CDaviraImageItem button;
    CDaviraTextItem link;
    CDaviraImageItem group[2];
    std::vector<int> commands;
};

class ItemsTest : public ::testing::Test {
protected:
    void SetUp() override { window.show(); }
    void Press(QPoint at) { QTest::mousePress(&window, Qt::LeftButton, {}, at); }
    void Release(QPoint at) { QTest::mouseRelease(&window, Qt::LeftButton, {}, at); }
    void Move(QPoint at) { QTest::mouseMove(&window, at); }
    // Renders the window anew on each call, so the pixel shows the present state without waiting
    // for a paint event.
    QColor Pixel(QPoint at) { return window.grab().toImage().pixelColor(at); }

    PageLikeWindow window;
    // The centre of the button's rect {10, 10, 50, 30}.
    const QPoint on_button{30, 20};
    const QPoint elsewhere{250, 150};
};

TEST_F(ItemsTest, APictureButtonCommandsOnReleaseOverIt) {
    EXPECT_EQ(window.button.rect, (RECT{10, 10, 50, 30}));
    Press(on_button);
    EXPECT_EQ(window.button.state, kPressed);
    EXPECT_EQ(Pixel(on_button), kFrameColours[2]);
    EXPECT_TRUE(window.commands.empty());
    Release(on_button);
    EXPECT_EQ(window.commands, std::vector<int>{1001});
    // The pointer is still over the button after the release, so the state goes back to hover and
    // not to normal.
    EXPECT_EQ(window.button.state, kHover);
    EXPECT_EQ(Pixel(on_button), kFrameColours[1]);
}

TEST_F(ItemsTest, MovingWithinAPressedButtonStillClicks) {
    Press(on_button);
    // The move runs through the hover tracking, which must leave a pressed button pressed while
    // the pointer stays on it.
    Move(on_button + QPoint(1, 1));
    EXPECT_EQ(window.button.state, kPressed);
    Release(on_button + QPoint(1, 1));
    EXPECT_EQ(window.commands, std::vector<int>{1001});
}

TEST_F(ItemsTest, NothingStaysLitWhenThePointerOrTheActivationLeaves) {
    for (const QEvent::Type gone : {QEvent::Leave, QEvent::WindowDeactivate}) {
        // Each pass lights the button again; otherwise the second event would find it already
        // normal and prove nothing.
        window.WindowProc(platform::WM_MOUSEMOVE, 0, platform::MakeLParam(on_button.x(), on_button.y()));
        ASSERT_EQ(window.button.state, kHover);
        QEvent event(gone);
        QCoreApplication::sendEvent(&window, &event);
        EXPECT_EQ(window.button.state, kNormal) << gone;
    }
}

TEST_F(ItemsTest, MovingOffAPressedButtonCancelsIt) {
    Press(on_button);
    // Leaving the button drops the press, so the release that follows has nothing to complete and
    // sends no command.
    Move(elsewhere);
    Release(elsewhere);
    EXPECT_TRUE(window.commands.empty());
    EXPECT_EQ(window.button.state, kNormal);
    EXPECT_EQ(Pixel(on_button), kFrameColours[0]);
}

TEST_F(ItemsTest, ALinkCommandsOnThePress) {
    const QPoint on_link(window.link.rect.left + 2, window.link.rect.top + 2);
    Press(on_link);
    EXPECT_EQ(window.commands, std::vector<int>{2001});
    // The command already came with the press; the release must not add a second one.
    Release(on_link);
    EXPECT_EQ(window.commands, std::vector<int>{2001});
}

TEST_F(ItemsTest, GroupItemsSelectOneAndToggle) {
    const QPoint first(25, 110), second(75, 110);
    Press(first);
    QCoreApplication::processEvents();  // group commands are posted
    EXPECT_EQ(window.group[0].state, kSelected);
    Press(second);
    QCoreApplication::processEvents();
    EXPECT_EQ(window.group[0].state, kNormal);
    EXPECT_EQ(window.group[1].state, kSelected);
    Press(second);  // toggling allowed: unselected, and the command still comes
    QCoreApplication::processEvents();
    EXPECT_EQ(window.group[1].state, kNormal);
    // One command for each press: 3001 selects the first, 3002 the second, and 3002 again
    // unselects it. The first item losing its selection to the second sends none.
    EXPECT_EQ(window.commands, (std::vector<int>{3001, 3002, 3002}));
    // Windows call it with the press action by its number, 3.
    EXPECT_TRUE(window.TrackGroupItems(3, false, 25, 110));
    QCoreApplication::processEvents();
    EXPECT_EQ(window.group[0].state, kSelected);
    EXPECT_EQ(window.commands.back(), 3001);
}

TEST_F(ItemsTest, ADisabledItemIgnoresTheMouseAndShowsItsLastFrame) {
    SetItemState(kDisabled, window.button);
    Press(on_button);
    Release(on_button);
    EXPECT_TRUE(window.commands.empty());
    EXPECT_EQ(window.button.state, kDisabled);
    EXPECT_EQ(Pixel(on_button), kFrameColours[3]);
}

TEST_F(ItemsTest, EscapeAndEnterAreSwallowed) {
    EXPECT_EQ(window.WindowProc(platform::WM_KEYDOWN, platform::VK_ESCAPE, 0), 0);
    QTest::keyClick(&window, Qt::Key_Escape);
    QTest::keyClick(&window, Qt::Key_Return);
    EXPECT_TRUE(window.isVisible());
    // The window records any WM_COMMAND, so a key turned into an OK or Cancel command would show
    // up here.
    EXPECT_TRUE(window.commands.empty());
}

TEST(ItemDrawingTest, APlainPictureIgnoresTheState) {
    CDaviraImageItem picture;
    picture.image = Strip(10, 5);
    // With the number -1 and no owner the strip counts as one picture: the rect takes all 40
    // pixels, not one 10-pixel frame, and the pressed state does not move sourceRect to the third
    // frame.
    PlaceImageItem(picture, 0, 40, std::nullopt, -1);
    EXPECT_EQ(picture.rect, (RECT{0, 0, 40, 5}));
    SetItemState(kPressed, picture);
    EXPECT_EQ(picture.sourceRect, (RECT{0, 0, 40, 5}));
}

// A disabled item's text is embossed: the highlight colour, and over it, one pixel up and
// left, the grey text colour; an enabled one is drawn once in its own colour.
TEST(ItemDrawingTest, ADisabledItemsTextIsEmbossed) {
    // Returns the set of colours found after drawing the item in the given state. Smoothed glyph
    // edges may add mixed colours, so the checks only ask whether the pure ones occur.
    const auto colours = [](std::int32_t state) {
        QImage image(60, 30, QImage::Format_ARGB32_Premultiplied);
        image.fill(QColor(0, 0, 128));
        CDaviraImageItem item;
        item.rect = {0, 0, 60, 30};
        item.text = "III";
        item.textColour = gui::RGB(255, 0, 0);
        item.state = state;
        {
            // The inner scope destroys the canvas before the pixels are read, so that painting on
            // the image has ended.
            gui::Canvas canvas(&image);
            DrawImageItem(canvas, item);
        }
        std::set<QRgb> seen;
        for (int x = 0; x < image.width(); ++x)
            for (int y = 0; y < image.height(); ++y) seen.insert(image.pixel(x, y));
        return seen;
    };
    const auto disabled = colours(kDisabled), enabled = colours(kNormal);
    EXPECT_TRUE(disabled.count(QColor(255, 255, 255).rgb()));  // COLOR_BTNHIGHLIGHT
    EXPECT_TRUE(disabled.count(QColor(160, 160, 160).rgb()));  // COLOR_GRAYTEXT
    EXPECT_FALSE(disabled.count(QColor(255, 0, 0).rgb()));
    EXPECT_TRUE(enabled.count(QColor(255, 0, 0).rgb()));
    EXPECT_FALSE(enabled.count(QColor(255, 255, 255).rgb()));
}

TEST(ItemDrawingTest, SeparatorAndProgressBar) {
    QImage canvas_image(100, 20, QImage::Format_ARGB32_Premultiplied);
    canvas_image.fill(Qt::white);
    CDaviraProgressItem bar;
    bar.image = QImage(40, 4, QImage::Format_ARGB32_Premultiplied);
    // The left half of the picture is the empty track, the right half the filled one.
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 4; ++y) bar.image.setPixelColor(x, y, x < 20 ? QColor(200, 200, 200) : QColor(0, 160, 0));
    // The bar is 20 wide and 1 of 4 is done, so 20 * 1 / 4 = 5 pixels are filled: x 2 lies inside
    // them, x 6 beyond.
    bar.rect = {0, 10, 20, 14};
    bar.total = 4;
    bar.done = 1;
    {
        gui::Canvas canvas(&canvas_image);
        DrawSeparator(canvas, {0, 2, 100, 3}, true);
        DrawProgressItem(canvas, bar);
    }
    EXPECT_EQ(canvas_image.pixelColor(50, 2), QColor(201, 201, 201));
    // The rect given to DrawSeparator covers row 2 only; the lighter second line falls on row 3,
    // just below it.
    EXPECT_EQ(canvas_image.pixelColor(50, 3), QColor(245, 245, 245));
    EXPECT_EQ(canvas_image.pixelColor(2, 11), QColor(0, 160, 0));      // a quarter is done
    EXPECT_EQ(canvas_image.pixelColor(6, 11), QColor(200, 200, 200));  // the rest is empty track
}

TEST(ItemDrawingTest, StretchThreePartKeepsTheEndsAndStretchesTheMiddle) {
    QImage source(30, 2, QImage::Format_ARGB32_Premultiplied);
    // Red is 8 times the column, at most 232, so each source column can be told from the others.
    for (int x = 0; x < 30; ++x)
        for (int y = 0; y < 2; ++y) source.setPixelColor(x, y, QColor(x * 8, 0, 0));
    // The ends keep their 10 columns each, and the middle 10 fill the remaining 360, 36 pixels per
    // column. So x 190 is (190 - 10) / 36 = 5 columns into the middle, source column 15.
    const QImage wide = StretchThreePart(source, 380);
    ASSERT_EQ(wide.size(), QSize(380, 2));
    for (int x = 0; x < 10; ++x) EXPECT_EQ(wide.pixelColor(x, 0), source.pixelColor(x, 0)) << x;
    for (int x = 0; x < 10; ++x) EXPECT_EQ(wide.pixelColor(370 + x, 0), source.pixelColor(20 + x, 0)) << x;
    EXPECT_EQ(wide.pixelColor(10, 0), source.pixelColor(10, 0));
    EXPECT_EQ(wide.pixelColor(369, 0), source.pixelColor(19, 0));
    EXPECT_EQ(wide.pixelColor(190, 0), source.pixelColor(15, 0));  // the middle's middle
}

}  // namespace
