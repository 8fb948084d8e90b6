/*
 * Saves images of known size into a program folder, has ScaleIconToTemp scale them, and reads the
 * results back with FreeImage to check place, format and size. Input that cannot be read must give
 * an empty path and leave the temporary folder empty.
 */
#include "shell/common/IconScaling.h"

#include <FreeImage.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/ProgramFolder.h"

namespace {

class IconScalingTest : public ::testing::Test {
protected:
    std::string MakeImage(const std::string& name, FREE_IMAGE_FORMAT format, int width, int height) {
        FIBITMAP* image = FreeImage_Allocate(width, height, 24);
        const std::string path = program / name;
        EXPECT_TRUE(FreeImage_Save(format, image, path.c_str(), 0));
        FreeImage_Unload(image);
        return path;
    }
    std::size_t TempFiles() const {
        // A default-built iterator marks the end, so the distance is the number of entries
        // directly in the folder.
        return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(shell::App().TempDir),
                                                      std::filesystem::directory_iterator()));
    }

    testsupport::ProgramFolder program;
};

TEST_F(IconScalingTest, ScalesToCoverA40By40BoxInTheSameFormat) {
    // The larger of 40/width and 40/height is the factor, so the shorter side becomes 40. For 30
    // by 70 it is 40/30, and 70 grows to 93.3, kept as 93; for 10 by 5 it is 8, giving 80 by 40.
    struct Case {
        FREE_IMAGE_FORMAT format;
        const char* name;
        int width, height, scaled_width, scaled_height;
    } cases[] = {
        {FIF_PNG, "wide.png", 80, 40, 80, 40},   {FIF_PNG, "small.png", 20, 20, 40, 40},
        {FIF_PNG, "tall.png", 30, 70, 40, 93},   {FIF_PNG, "big.png", 100, 200, 40, 80},
        {FIF_BMP, "tiny.bmp", 10, 5, 80, 40},    {FIF_PNG, "no-extension", 50, 50, 40, 40},
    };
    for (const auto& c : cases) {
        const std::string scaled = shell::ScaleIconToTemp(MakeImage(c.name, c.format, c.width, c.height));
        ASSERT_FALSE(scaled.empty()) << c.name;
        // Searching backwards from position 0 can match only at the start, so this is a prefix
        // test.
        EXPECT_EQ(scaled.rfind(shell::App().TempDir + "/scale", 0), 0u);
        // The type is read from the file's content, so the image without an extension is held to
        // the same rule as the others.
        EXPECT_EQ(FreeImage_GetFileType(scaled.c_str(), 0), c.format) << c.name;
        FIBITMAP* image = FreeImage_Load(c.format, scaled.c_str(), 0);
        ASSERT_TRUE(image);
        EXPECT_EQ(static_cast<int>(FreeImage_GetWidth(image)), c.scaled_width) << c.name;
        EXPECT_EQ(static_cast<int>(FreeImage_GetHeight(image)), c.scaled_height) << c.name;
        FreeImage_Unload(image);
    }
}

TEST_F(IconScalingTest, UnreadableInputGivesNothingAndLeavesNoFile) {
    EXPECT_EQ(shell::ScaleIconToTemp(program / "missing.png"), "");
    testsupport::WriteFile(program / "fake.png", "not an image at all");
    EXPECT_EQ(shell::ScaleIconToTemp(program / "fake.png"), "");
    EXPECT_EQ(TempFiles(), 0u);
}

}  // namespace
