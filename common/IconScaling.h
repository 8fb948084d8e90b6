#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace common {

// Copies an image, scaled (bicubic) so that it just covers a 40 x 40 box, into a new
// temporary file in TempDir and returns its path; empty when the file is missing or cannot
// be read, scaled or written. Only PNG, JPEG, BMP, GIF and ICO files are read, and only
// when their declared size is at most 1024 pixels a side and at most 8 times as long as
// wide (or the other way round); anything else gives empty too.
std::string ScaleIconToTemp(const std::string& image_path);

// The same checks and scaling for an image held in memory, without any file: 32-bit pixels
// (blue, green, red, alpha bytes), top row first; none when refused.
struct IconPixels {
    unsigned width = 0, height = 0;
    std::vector<std::uint8_t> bgra;
};
std::optional<IconPixels> ScaleIconBytes(const std::string& bytes);

}  // namespace common
