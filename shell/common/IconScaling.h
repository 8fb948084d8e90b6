#pragma once

#include <string>

namespace shell {

// Copies an image, scaled (bicubic) so that it just covers a 40 x 40 box, into a new
// temporary file in TempDir and returns its path; empty when the file is missing or cannot
// be read, scaled or written.
std::string ScaleIconToTemp(const std::string& image_path);

}  // namespace shell
