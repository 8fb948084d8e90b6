/*
 * Turns an image file into a resized copy under a fresh temporary name. The file is created first,
 * then the picture is loaded, scaled and saved over it in its own format. On success the caller is
 * left with the file.
 */
#include "shell/common/IconScaling.h"

#include <FreeImage.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>

#include "platform/FileIo.h"
#include "shell/common/AppValues.h"

namespace shell {
namespace {

constexpr double kIconBox = 40.0;

using Bitmap = std::unique_ptr<FIBITMAP, void (*)(FIBITMAP*)>;

// A new empty file "scale……" in TempDir, closed; empty on failure.
std::string CreateTempName() {
    std::string name = App().TempDir + "/scaleXXXXXX";
    // mkstemp fills in the X's within the string and creates the file, so the name is already
    // taken when it is returned.
    const int fd = ::mkstemp(name.data());
    if (fd < 0) return {};
    ::close(fd);
    return name;
}

}  // namespace

std::string ScaleIconToTemp(const std::string& image_path) {
    if (!platform::PathExists(image_path)) return {};
    const std::string temp = CreateTempName();
    if (temp.empty()) return {};

    // The content decides the format; the file name is consulted when the content is not
    // recognised.
    FREE_IMAGE_FORMAT format = FreeImage_GetFileType(image_path.c_str(), 0);
    if (format == FIF_UNKNOWN) format = FreeImage_GetFIFFromFilename(image_path.c_str());
    bool saved = false;
    if (format != FIF_UNKNOWN && FreeImage_FIFSupportsReading(format)) {
        const Bitmap image(FreeImage_Load(format, image_path.c_str(), 0), FreeImage_Unload);
        const unsigned width = image ? FreeImage_GetWidth(image.get()) : 0;
        const unsigned height = image ? FreeImage_GetHeight(image.get()) : 0;
        if (width > 0 && height > 0) {
            // The larger ratio brings the shorter side to 40: 80 x 160 gives max(0.5, 0.25) = 0.5,
            // hence 40 x 80.
            const double scale = std::max(kIconBox / width, kIconBox / height);
            const int new_width = static_cast<int>(std::lround(width * scale));
            const int new_height = static_cast<int>(std::lround(height * scale));
            const Bitmap scaled(FreeImage_Rescale(image.get(), new_width, new_height, FILTER_BICUBIC), FreeImage_Unload);
            saved = scaled && FreeImage_Save(format, scaled.get(), temp.c_str(), 0);
        }
    }
    // The empty file already exists, so each failure after its creation has to remove it.
    if (!saved) {
        ::unlink(temp.c_str());
        return {};
    }
    return temp;
}

}  // namespace shell
