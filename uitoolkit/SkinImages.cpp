/*
 * Holds the one loaded skin library, turns its PNG resources into QImages and turns a picture into
 * a window shape. A load looks in the cache first, then asks the library's exported lookup for the
 * bytes, decodes them and stores the result under the id and premultiply flag. Opening or closing
 * the library empties that cache, because the same ids may mean other pictures in the next
 * library.
 */
#include "uitoolkit/SkinImages.h"

#include <cstdint>
#include <map>
#include <mutex>
#include <utility>
#include <vector>

#include "platform/LoadableModule.h"

namespace uitoolkit {
namespace {

using PngLookup = int (*)(int, const unsigned char**, std::size_t*);

platform::ModuleHandle& Library() {
    static platform::ModuleHandle library = nullptr;
    return library;
}

constexpr int kRectanglesPerRegion = 2000;

// Pictures decoded once per library: many windows load the same buttons and frames, and a
// QImage is shared until someone draws into it.
struct DecodedPictures {
    std::mutex lock;
    std::map<std::pair<int, bool>, QImage> pictures;  // a null image: found, not decodable
};

DecodedPictures& Decoded() {
    static DecodedPictures decoded;
    return decoded;
}

void ForgetDecoded() {
    std::lock_guard guard(Decoded().lock);
    Decoded().pictures.clear();
}

}  // namespace

bool OpenSkinLibrary(const std::string& path) {
    CloseSkinLibrary();
    ForgetDecoded();
    Library() = platform::LoadModule(path, nullptr);
    return Library() != nullptr;
}

void CloseSkinLibrary() {
    if (Library()) platform::FreeModule(Library());
    Library() = nullptr;
    ForgetDecoded();
}

// True means the resource exists, even when its bytes do not decode. `image` is then left as the
// caller passed it, so a caller that needs a picture must test the image too.
bool LoadPngResource(QImage& image, int id, bool premultiply) {
    if (!Library()) return false;
    {
        // The lock is released before decoding, so two threads may decode the same picture at
        // once; the later one stores an equal image over the first.
        std::lock_guard guard(Decoded().lock);
        if (const auto it = Decoded().pictures.find({id, premultiply}); it != Decoded().pictures.end()) {
            if (!it->second.isNull()) image = it->second;
            return true;
        }
    }
    const auto lookup = reinterpret_cast<PngLookup>(platform::FindModuleExport(Library(), "ZoriziPngResource"));
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    if (!lookup || !lookup(id, &data, &size)) return false;
    QImage decoded;
    if (!decoded.loadFromData(data, static_cast<int>(size), "PNG")) {
        std::lock_guard guard(Decoded().lock);
        Decoded().pictures[{id, premultiply}] = QImage();
        return true;  // found, not decoded
    }
    decoded = decoded.convertToFormat(QImage::Format_ARGB32);
    if (premultiply) {
        const int width = decoded.width(), height = decoded.height();
        for (int y = 0; y < height; ++y) {
            auto* row = reinterpret_cast<QRgb*>(decoded.scanLine(y));
            for (int x = 0; x < width; ++x) {
                const QRgb pixel = row[x];
                const std::uint32_t a = pixel >> 24;
                if (a == 255) continue;  // most of a skin: nothing to scale
                // value × alpha ÷ 255, truncated, without a division per channel: exact for
                // every product of two bytes.
                const auto scaled = [a](std::uint32_t value) { return (value * a * 257 + 257) >> 16; };
                // Example: 0x80C80000 has alpha 128 and red 200; (200 × 128 × 257 + 257) >> 16 is
                // 100, so the pixel becomes 0x80640000.
                row[x] = (a << 24) | (scaled((pixel >> 16) & 0xFF) << 16) | (scaled((pixel >> 8) & 0xFF) << 8) | scaled(pixel & 0xFF);
            }
        }
        // The channels are already scaled, so the format is just relabelled; convertToFormat would
        // multiply them by alpha a second time.
        decoded.reinterpretAsFormat(QImage::Format_ARGB32_Premultiplied);
    }
    image = decoded;
    std::lock_guard guard(Decoded().lock);
    Decoded().pictures[{id, premultiply}] = decoded;
    return true;
}

QRegion RegionFromBitmap(std::uint32_t key_colour, const QImage& bitmap) {
    const QImage pixels = bitmap.convertToFormat(QImage::Format_ARGB32);
    // The key has red in its low byte, while QRgb has blue there. With 0x191919 a pixel (25, 25,
    // 25) is outside and (26, 0, 0) inside; alpha plays no part.
    const int key_red = key_colour & 0xFF, key_green = (key_colour >> 8) & 0xFF, key_blue = (key_colour >> 16) & 0xFF;
    const auto inside = [&](QRgb p) { return qBlue(p) > key_blue || qGreen(p) > key_green || qRed(p) > key_red; };
    QRegion region;
    std::vector<QRect> runs;
    for (int y = 0; y < pixels.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        for (int x = 0; x < pixels.width();) {
            if (!inside(row[x])) {
                ++x;
                continue;
            }
            const int start = x;
            while (x < pixels.width() && inside(row[x])) ++x;
            runs.emplace_back(start, y, x - start, 1);
            if (static_cast<int>(runs.size()) == kRectanglesPerRegion) {
                // setRects needs rectangles sorted by row, then left to right, without overlap.
                // The scan order gives that, and a row split between two batches is joined by the
                // union.
                QRegion part;
                part.setRects(runs.data(), static_cast<int>(runs.size()));
                region += part;
                runs.clear();
            }
        }
    }
    QRegion rest;
    rest.setRects(runs.data(), static_cast<int>(runs.size()));
    return region + rest;
}

}  // namespace uitoolkit
