/*
 * Checks the picture loader and the region builder against the skin library the windows use. The
 * library is state shared by the whole process: a test that loads pictures opens it first and
 * closes it at its end, so the next one starts with none open. The loading tests cover missing
 * pictures, alpha scaling, sharing and frame layout; the region tests build small bitmaps in
 * memory and need no library.
 */
#include <gtest/gtest.h>

#include "uitoolkit/DaviraItems.h"
#include "uitoolkit/SkinImages.h"

namespace {

using uitoolkit::LoadPngResource;
using uitoolkit::RegionFromBitmap;

TEST(SkinTest, LoadsPicturesByNumberFromTheSkinLibrary) {
    QImage image;
    uitoolkit::CloseSkinLibrary();
    EXPECT_FALSE(LoadPngResource(image, 126, true));  // no library yet
    ASSERT_TRUE(uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH));
    ASSERT_TRUE(LoadPngResource(image, 126, true));
    // Four frames side by side make each one 320 / 4 = 80 pixels wide and 28 high.
    EXPECT_EQ(image.size(), QSize(320, 28));  // a four-frame button strip
    EXPECT_FALSE(LoadPngResource(image, 99999, true));

    QImage straight, premultiplied;
    ASSERT_TRUE(LoadPngResource(straight, 144, false));
    ASSERT_TRUE(LoadPngResource(premultiplied, 144, true));
    int checked = 0;
    // A step of 7 both ways samples about one pixel in 49, enough to meet translucent ones without
    // walking the whole picture.
    for (int y = 0; y < straight.height(); y += 7)
        for (int x = 0; x < straight.width(); x += 7) {
            const QRgb s = straight.pixel(x, y);
            // pixel() turns premultiplied colour back into straight colour, so the stored values
            // are read from the scan line itself.
            const QRgb p = reinterpret_cast<const QRgb*>(premultiplied.constScanLine(y))[x];
            // The division drops the remainder: red 200 at alpha 128 is 25600 / 255, stored as
            // 100.
            EXPECT_EQ(qRed(p), qRed(s) * qAlpha(s) / 255);
            EXPECT_EQ(qBlue(p), qBlue(s) * qAlpha(s) / 255);
            checked += qAlpha(s) > 0 && qAlpha(s) < 255;
        }
    EXPECT_GT(checked, 0);  // the toast is translucent, so the scaling was exercised
    uitoolkit::CloseSkinLibrary();
}

// A picture is decoded once: a second load shares it, and a change to one copy stays in that
// copy; the two forms of a picture are two pictures.
TEST(SkinTest, APictureIsDecodedOnceAndSharedUntilChanged) {
    ASSERT_TRUE(uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH));
    QImage first, second, straight;
    ASSERT_TRUE(LoadPngResource(first, 126, true));
    ASSERT_TRUE(LoadPngResource(second, 126, true));
    ASSERT_TRUE(LoadPngResource(straight, 126, false));
    // constBits() does not detach, so equal addresses mean one shared buffer; bits() would copy it
    // and spoil the comparison.
    EXPECT_EQ(first.constBits(), second.constBits());
    EXPECT_NE(first.constBits(), straight.constBits());
    const QRgb before = second.pixel(5, 5);
    // fill() detaches first. The third load then shows that the kept picture was not painted red
    // along with this copy.
    first.fill(Qt::red);
    QImage third;
    ASSERT_TRUE(LoadPngResource(third, 126, true));
    EXPECT_EQ(third.pixel(5, 5), before);
    EXPECT_EQ(second.pixel(5, 5), before);
    uitoolkit::CloseSkinLibrary();
}

TEST(SkinTest, EveryPictureTheWindowsUseIsThere) {
    ASSERT_TRUE(uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH));
    for (const int id : {106, 107, 108, 109, 110, 111, 113, 115, 116, 117, 121, 122, 124, 125, 126, 127, 128, 129, 130,
                         131, 132, 133, 134, 135, 137, 138, 139, 140, 141, 142, 143, 144, 145, 146, 147, 148, 149, 151}) {
        QImage image;
        ASSERT_TRUE(LoadPngResource(image, id, true)) << id;
        EXPECT_FALSE(image.isNull()) << id;
    }
    // Button strips hold four frames of equal width; the navigation strip seven icons.
    for (const int id : {106, 108, 110, 124, 126, 127, 130, 133, 134, 139, 140, 141, 142, 143, 146, 147, 149}) {
        QImage strip;
        // The result can go unchecked because the loop above already loaded these numbers. That
        // matters: an empty image has width 0 and would pass the test for a multiple of 4.
        LoadPngResource(strip, id, true);
        EXPECT_EQ(strip.width() % 4, 0) << id;
    }
    QImage navigation;
    LoadPngResource(navigation, 128, true);
    // Seven square icons in a row, so the width is seven times the height.
    EXPECT_EQ(navigation.width(), 7 * navigation.height());

    // The main window's shape: the key colour around the rounded corners is outside.
    QImage background;
    LoadPngResource(background, 122, true);
    // The background is first widened to 1020 pixels, so x runs from 0 to 1019 in the points
    // below.
    const QRegion shape = RegionFromBitmap(0x191919, uitoolkit::StretchThreePart(background, 1020));
    EXPECT_FALSE(shape.contains(QPoint(0, 0)));
    EXPECT_FALSE(shape.contains(QPoint(1019, 699)));
    EXPECT_TRUE(shape.contains(QPoint(510, 40)));
    EXPECT_TRUE(shape.contains(QPoint(510, 400)));
    uitoolkit::CloseSkinLibrary();
}

// One channel above the key's is enough: (0x19, 0x20, 0x00) counts through its green although its
// blue is lower, while a pixel equal to the key stays out.
TEST(SkinTest, RegionFromBitmapTakesPixelsBrighterThanTheKey) {
    QImage bitmap(4, 3, QImage::Format_ARGB32);
    bitmap.fill(QColor(0x19, 0x19, 0x19));
    bitmap.setPixelColor(1, 0, QColor(0x1A, 0x19, 0x19));
    bitmap.setPixelColor(2, 0, QColor(0x19, 0x19, 0x1A));
    bitmap.setPixelColor(0, 2, QColor(255, 255, 255));
    bitmap.setPixelColor(3, 2, QColor(0x19, 0x20, 0x00));
    const QRegion region = RegionFromBitmap(0x191919, bitmap);
    EXPECT_EQ(region, QRegion(1, 0, 2, 1) + QRegion(0, 2, 1, 1) + QRegion(3, 2, 1, 1));
    // With key 0 the 0x19 fill is itself brighter, so the corner left out above is now inside.
    EXPECT_TRUE(RegionFromBitmap(0, bitmap).contains(QPoint(0, 0)));
}

// On a checkerboard no two white pixels touch in a row, so 100 rows of 50 give 5000 runs of one
// pixel. The area is summed because the number of rectangles is not what matters, only that no run
// is lost.
TEST(SkinTest, RegionFromBitmapBeyondTwoThousandRuns) {
    QImage board(100, 100, QImage::Format_ARGB32);
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) board.setPixelColor(x, y, (x + y) % 2 ? QColor(Qt::white) : QColor(Qt::black));
    const QRegion region = RegionFromBitmap(0, board);
    int area = 0;
    for (const QRect& rect : region) area += rect.width() * rect.height();
    EXPECT_EQ(area, 5000);
    EXPECT_TRUE(region.contains(QPoint(1, 0)));
    EXPECT_FALSE(region.contains(QPoint(0, 0)));
}

}  // namespace
