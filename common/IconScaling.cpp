#include "common/IconScaling.h"

#include <FreeImage.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <utility>

#include "common/AppValues.h"
#include "platform/FileIo.h"

namespace common {
namespace {

constexpr double kIconBox = 40.0;
// Icons come from the tablet: larger ones, or ones further from square, are refused before
// their pixels are decoded (covering 40 x 40 makes a 1 x 65535 image 40 x 2.6M pixels).
constexpr unsigned kMaxIconSide = 1024;
constexpr unsigned kMaxIconAspect = 8;
// Read whole before anything else: no icon file within the sizes above is anywhere near.
constexpr std::uintmax_t kMaxIconFileBytes = 32u << 20;

using Bitmap = std::unique_ptr<FIBITMAP, void (*)(FIBITMAP*)>;

bool IsIconFormat(FREE_IMAGE_FORMAT format) {
    return format == FIF_PNG || format == FIF_JPEG || format == FIF_BMP || format == FIF_GIF || format == FIF_ICO;
}

unsigned Little16(const std::string& bytes, std::size_t at) {
    return static_cast<unsigned char>(bytes[at]) | static_cast<unsigned>(static_cast<unsigned char>(bytes[at + 1])) << 8;
}

// FreeImage cannot read a GIF's size without its pixels: the logical screen, and the first
// image (which is what gets decoded), from the file's own blocks. Nothing when malformed.
std::optional<std::pair<unsigned, unsigned>> GifSize(const std::string& bytes) {
    if (bytes.size() < 13) return std::nullopt;
    unsigned width = Little16(bytes, 6), height = Little16(bytes, 8);
    std::size_t at = 13;
    if (static_cast<unsigned char>(bytes[10]) & 0x80) at += 3u << ((bytes[10] & 7) + 1);
    while (at < bytes.size()) {
        const auto block = static_cast<unsigned char>(bytes[at]);
        if (block == 0x2C) {
            if (at + 9 > bytes.size()) return std::nullopt;
            width = std::max(width, Little16(bytes, at + 5));
            height = std::max(height, Little16(bytes, at + 7));
            return std::pair{width, height};
        }
        if (block != 0x21 || at + 2 >= bytes.size()) return std::nullopt;
        at += 2;  // introducer and label, then sub-blocks up to an empty one
        while (at < bytes.size() && bytes[at] != 0) at += 1 + static_cast<unsigned char>(bytes[at]);
        ++at;
    }
    return std::nullopt;
}

// FreeImage reading from bytes held by the caller.
class MemoryStream {
public:
    explicit MemoryStream(const std::string& bytes)
        : stream_(FreeImage_OpenMemory(reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data())), static_cast<DWORD>(bytes.size()))) {}
    ~MemoryStream() { FreeImage_CloseMemory(stream_); }
    MemoryStream(const MemoryStream&) = delete;
    MemoryStream& operator=(const MemoryStream&) = delete;
    FIMEMORY* Get() {
        FreeImage_SeekMemory(stream_, 0, SEEK_SET);
        return stream_;
    }

private:
    FIMEMORY* stream_;
};

std::optional<std::pair<unsigned, unsigned>> DeclaredSize(FREE_IMAGE_FORMAT format, const std::string& bytes, MemoryStream& stream) {
    if (!FreeImage_FIFSupportsNoPixels(format)) return format == FIF_GIF ? GifSize(bytes) : std::nullopt;
    const Bitmap header(FreeImage_LoadFromMemory(format, stream.Get(), FIF_LOAD_NOPIXELS), FreeImage_Unload);
    if (!header) return std::nullopt;
    return std::pair{FreeImage_GetWidth(header.get()), FreeImage_GetHeight(header.get())};
}

bool IsAcceptableIconSize(unsigned width, unsigned height) {
    if (width == 0 || height == 0 || width > kMaxIconSide || height > kMaxIconSide) return false;
    return std::max(width, height) <= kMaxIconAspect * std::min(width, height);
}

// The icon scaled to cover the 40 x 40 box, or none when refused (format, declared or real
// size); `format` is the format it was read as.
Bitmap ScaledIcon(const std::string& bytes, FREE_IMAGE_FORMAT& format, const std::string& name_hint) {
    Bitmap none(nullptr, FreeImage_Unload);
    MemoryStream stream(bytes);
    format = FreeImage_GetFileTypeFromMemory(stream.Get(), 0);
    if (format == FIF_UNKNOWN && !name_hint.empty()) format = FreeImage_GetFIFFromFilename(name_hint.c_str());
    const auto declared = IsIconFormat(format) ? DeclaredSize(format, bytes, stream) : std::nullopt;
    if (!declared || !IsAcceptableIconSize(declared->first, declared->second)) return none;
    const Bitmap image(FreeImage_LoadFromMemory(format, stream.Get(), 0), FreeImage_Unload);
    const unsigned width = image ? FreeImage_GetWidth(image.get()) : 0;
    const unsigned height = image ? FreeImage_GetHeight(image.get()) : 0;
    if (!IsAcceptableIconSize(width, height)) return none;
    const double scale = std::max(kIconBox / width, kIconBox / height);
    const int new_width = static_cast<int>(std::lround(width * scale));
    const int new_height = static_cast<int>(std::lround(height * scale));
    return Bitmap(FreeImage_Rescale(image.get(), new_width, new_height, FILTER_BICUBIC), FreeImage_Unload);
}

}  // namespace

std::string ScaleIconToTemp(const std::string& image_path) {
    std::error_code error;
    const auto size = std::filesystem::file_size(image_path, error);
    if (error || size > kMaxIconFileBytes) return {};
    const auto bytes = platform::ReadWholeFile(image_path);
    if (!bytes) return {};
    const std::string temp = platform::CreateUniqueFile(App().TempDir, "scale");
    if (temp.empty()) return {};
    FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
    const Bitmap scaled = ScaledIcon(*bytes, format, image_path);
    if (!scaled || !FreeImage_Save(format, scaled.get(), temp.c_str(), 0)) {
        platform::RemoveFile(temp);
        return {};
    }
    return temp;
}

std::optional<IconPixels> ScaleIconBytes(const std::string& bytes) {
    FREE_IMAGE_FORMAT format = FIF_UNKNOWN;
    const Bitmap scaled = ScaledIcon(bytes, format, {});
    if (!scaled) return std::nullopt;
    const Bitmap pixels(FreeImage_ConvertTo32Bits(scaled.get()), FreeImage_Unload);
    if (!pixels) return std::nullopt;
    IconPixels icon;
    icon.width = FreeImage_GetWidth(pixels.get());
    icon.height = FreeImage_GetHeight(pixels.get());
    icon.bgra.resize(static_cast<std::size_t>(icon.width) * icon.height * 4);
    // FreeImage keeps the bottom row first.
    for (unsigned y = 0; y < icon.height; ++y) {
        const BYTE* line = FreeImage_GetScanLine(pixels.get(), static_cast<int>(icon.height - 1 - y));
        std::copy(line, line + icon.width * 4, icon.bgra.begin() + static_cast<std::ptrdiff_t>(y) * icon.width * 4);
    }
    return icon;
}

}  // namespace common
