#include "common/IconScaling.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

#include "tests/support/ProgramFolder.h"

namespace {

class IconScalingTest : public ::testing::Test {
protected:
    std::string MakeImage(const std::string& name, FREE_IMAGE_FORMAT format, int width, int height) {
        FIBITMAP* image = FreeImage_Allocate(width, height, format == FIF_GIF ? 8 : 24);
        const std::string path = program / name;
        EXPECT_TRUE(FreeImage_Save(format, image, path.c_str(), 0)) << name;
        FreeImage_Unload(image);
        return path;
    }
    std::size_t TempFiles() const {
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(common::App().TempDir),
                                                      std::filesystem::directory_iterator()));
    }

    testsupport::ProgramFolder program;
};

TEST_F(IconScalingTest, ScalesToCoverA40By40BoxInTheSameFormat) {
    struct Case {
        FREE_IMAGE_FORMAT format;
        const char* name;
        int width, height, scaled_width, scaled_height;
    } cases[] = {
        {FIF_PNG, "wide.png", 80, 40, 80, 40},   {FIF_PNG, "small.png", 20, 20, 40, 40},
        {FIF_PNG, "tall.png", 30, 70, 40, 93},   {FIF_PNG, "big.png", 100, 200, 40, 80},
        {FIF_BMP, "tiny.bmp", 10, 5, 80, 40},    {FIF_PNG, "no-extension", 50, 50, 40, 40},
        {FIF_GIF, "icon.gif", 20, 20, 40, 40},   {FIF_ICO, "icon.ico", 32, 32, 40, 40},
        {FIF_JPEG, "photo.jpg", 160, 80, 80, 40},
    };
    for (const auto& c : cases) {
        const std::string scaled = common::ScaleIconToTemp(MakeImage(c.name, c.format, c.width, c.height));
        ASSERT_FALSE(scaled.empty()) << c.name;
        EXPECT_EQ(scaled.rfind(common::App().TempDir + "/scale", 0), 0u);
        EXPECT_EQ(FreeImage_GetFileType(scaled.c_str(), 0), c.format) << c.name;
        FIBITMAP* image = FreeImage_Load(c.format, scaled.c_str(), 0);
        ASSERT_TRUE(image);
        EXPECT_EQ(static_cast<int>(FreeImage_GetWidth(image)), c.scaled_width) << c.name;
        EXPECT_EQ(static_cast<int>(FreeImage_GetHeight(image)), c.scaled_height) << c.name;
        FreeImage_Unload(image);
        std::filesystem::remove(scaled);
        // From memory: the same sizes, and no file at all.
        const auto pixels = common::ScaleIconBytes(testsupport::ReadFile(program / c.name));
        ASSERT_TRUE(pixels) << c.name;
        EXPECT_EQ(static_cast<int>(pixels->width), c.scaled_width) << c.name;
        EXPECT_EQ(static_cast<int>(pixels->height), c.scaled_height) << c.name;
        EXPECT_EQ(pixels->bgra.size(), std::size_t{pixels->width} * pixels->height * 4);
    }
    EXPECT_EQ(TempFiles(), 0u);
}

TEST_F(IconScalingTest, PixelsFromMemoryComeTopRowFirst) {
    FIBITMAP* image = FreeImage_Allocate(40, 40, 24);
    for (unsigned y = 0; y < 40; ++y)
        for (unsigned x = 0; x < 40; ++x) {
            RGBQUAD colour{};
            (y >= 20 ? colour.rgbRed : colour.rgbBlue) = 255;  // FreeImage's row 0 is the bottom one
            FreeImage_SetPixelColor(image, x, y, &colour);
        }
    const std::string path = program / "halves.png";
    ASSERT_TRUE(FreeImage_Save(FIF_PNG, image, path.c_str(), 0));
    FreeImage_Unload(image);
    const auto pixels = common::ScaleIconBytes(testsupport::ReadFile(path));
    ASSERT_TRUE(pixels);
    const auto& bgra = pixels->bgra;
    EXPECT_EQ((std::vector<int>{bgra[0], bgra[1], bgra[2], bgra[3]}), (std::vector<int>{0, 0, 255, 255}));  // red on top
    const std::size_t last = bgra.size() - 4;
    EXPECT_EQ((std::vector<int>{bgra[last], bgra[last + 1], bgra[last + 2]}), (std::vector<int>{255, 0, 0}));
}

TEST_F(IconScalingTest, UnreadableInputGivesNothingAndLeavesNoFile) {
    EXPECT_EQ(common::ScaleIconToTemp(program / "missing.png"), "");
    testsupport::WriteFile(program / "fake.png", "not an image at all");
    EXPECT_EQ(common::ScaleIconToTemp(program / "fake.png"), "");
    EXPECT_EQ(TempFiles(), 0u);
}

// A tablet chooses the icon bytes: sizes past the limits and formats no icon comes in are
// refused before any pixel is decoded.
TEST_F(IconScalingTest, HostileIconsGiveNothing) {
    // A GIF whose logical screen is 1 x 65535, its image as tall, with no pixels after it.
    std::string gif("GIF89a\x01\x00\xff\xff\x00\x00\x00", 13);
    gif += std::string("\x2c\x00\x00\x00\x00\x01\x00\xff\xff\x00\x02\x02\x44\x01\x00\x3b", 16);
    testsupport::WriteFile(program / "tall.gif", gif);
    const std::string refused[] = {
        MakeImage("long.png", FIF_PNG, 1, 2000),     MakeImage("huge.png", FIF_PNG, 2000, 2000),
        MakeImage("strip.png", FIF_PNG, 10, 200),    MakeImage("square.tif", FIF_TIFF, 40, 40),
        MakeImage("square.tga", FIF_TARGA, 40, 40),  program / "tall.gif",
    };
    for (const auto& path : refused) {
        EXPECT_EQ(common::ScaleIconToTemp(path), "") << path;
        EXPECT_FALSE(common::ScaleIconBytes(testsupport::ReadFile(path))) << path;
    }
    EXPECT_FALSE(common::ScaleIconBytes(""));
    EXPECT_FALSE(common::ScaleIconBytes("not an image at all"));
    EXPECT_EQ(TempFiles(), 0u);
    EXPECT_NE(common::ScaleIconToTemp(MakeImage("limit.png", FIF_PNG, 1024, 128)), "");
}

}  // namespace
