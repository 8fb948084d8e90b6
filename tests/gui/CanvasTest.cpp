/*
 * Checks Canvas by painting on small in-memory images and comparing pixels, whole images or
 * measured rectangles. The colour and blending tests close the canvas before they read the image.
 * The text tests compare sizes with each other or with loose bounds, and glyph images with one
 * another, so they do not depend on exact font metrics.
 */
#include "platform/gui/Canvas.h"

#include <gtest/gtest.h>

#include <QImage>

namespace {

using gui::Canvas;
using gui::RECT;
using gui::RGB;

QImage White(int width, int height) {
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    return image;
}

// Image size, position and default height are fixed, so two results differ only through the text
// drawn.
QImage Rendered(const std::string& text, int height = 24) {
    QImage image = White(200, 40);
    Canvas canvas(&image);
    canvas.SetFont(gui::MakeFont("微软雅黑", height));
    RECT rect{0, 0, 200, 40};
    canvas.DrawText(text, rect, gui::DT_LEFT | gui::DT_SINGLELINE);
    return image;
}

TEST(CanvasTest, ColoursAreWindowsColourRefs) {
    QImage image = White(4, 4);
    {
        Canvas canvas(&image);
        // Right and bottom are exclusive: pixels 1 and 2 are filled on each axis, so (3, 3) stays
        // white.
        canvas.FillRect({1, 1, 3, 3}, RGB(136, 171, 75));
    }
    EXPECT_EQ(image.pixelColor(1, 1), QColor(136, 171, 75));
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(image.pixelColor(3, 3), QColor(Qt::white));
}

TEST(CanvasTest, AlphaBlendUsesThePerPixelAlpha) {
    QImage picture(2, 1, QImage::Format_ARGB32);
    // Both source pixels are black and differ only in alpha, so the white result at (1, 0) can
    // only come from the per-pixel alpha.
    picture.setPixelColor(0, 0, QColor(0, 0, 0, 255));
    picture.setPixelColor(1, 0, QColor(0, 0, 0, 0));
    QImage image = White(2, 1);
    {
        Canvas canvas(&image);
        canvas.AlphaBlend({0, 0, 2, 1}, picture, {0, 0, 2, 1});
    }
    EXPECT_EQ(image.pixelColor(0, 0), QColor(Qt::black));
    EXPECT_EQ(image.pixelColor(1, 0), QColor(Qt::white));
}

TEST(CanvasTest, CalcRectMeasuresOneLineOrWrapsToTheWidth) {
    QImage image = White(10, 10);
    Canvas canvas(&image);
    canvas.SetFont(gui::MakeFont("微软雅黑", 18));
    // Starts with no width or height: measuring extends the right and bottom edges and leaves the
    // left at 10.
    RECT line{10, 20, 10, 20};
    const int height = canvas.DrawText("设备已连接", line, gui::DT_CALCRECT | gui::DT_SINGLELINE);
    EXPECT_GT(line.Width(), 60);
    EXPECT_EQ(line.Height(), height);
    EXPECT_EQ(line.left, 10);

    // Here the width is an input, the limit to wrap at, and the height is the result.
    RECT wrapped{0, 0, 120, 0};
    const std::string long_text = "正在连接设备，请稍候。如果长时间没有反应，请检查数据线和设备上的调试开关。";
    canvas.DrawText(long_text, wrapped, gui::DT_CALCRECT | gui::DT_WORDBREAK);
    EXPECT_LE(wrapped.Width(), 120);
    EXPECT_GE(wrapped.Height(), 4 * height);
}

TEST(CanvasTest, ChineseRendersAsGlyphsNotBoxes) {
    // Characters no font has come out as the same replacement box.
    const QImage box = Rendered("\U0010FFFD");
    // If these two differed, the box would be no reference for a missing glyph, so the test stops
    // here.
    ASSERT_EQ(box, Rendered("\U0010FFFC"));
    for (const std::string han : {"设", "备", "连", "接", "确", "定"}) {
        const QImage glyph = Rendered(han);
        EXPECT_NE(glyph, box) << han;
        // A blank image would also differ from the box, so it is ruled out separately.
        EXPECT_NE(glyph, White(200, 40)) << han;
    }
    EXPECT_NE(Rendered("设"), Rendered("备"));
}

}  // namespace
