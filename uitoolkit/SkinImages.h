#pragma once

#include <QImage>
#include <QRegion>

#include <cstdint>
#include <string>

namespace uitoolkit {

// The skin library of the running program (Zorizi_Ziv.so beside it), opened once at start-up.
bool OpenSkinLibrary(const std::string& path);
void CloseSkinLibrary();

// Decodes PNG resource `id` of the skin library into a 32-bit image; with premultiply every
// pixel's colour is scaled by its alpha (value × alpha ÷ 255, truncated) for alpha blending.
// Each picture is decoded once while the library is open; later loads share that image.
bool LoadPngResource(QImage& image, int id, bool premultiply);

// The window shape of a picture: every pixel whose blue, green or red is above the key
// colour's (the key colours in use are greys: 0x191919 for the main window, 0 for boxes).
QRegion RegionFromBitmap(std::uint32_t key_colour, const QImage& bitmap);

}  // namespace uitoolkit
