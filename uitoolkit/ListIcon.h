#pragma once

#include <QImage>

#include <string>

namespace uitoolkit {

// A package icon for a list row, scaled to cover the 40-pixel box with the checks every icon
// gets (format, declared and real size); a null image when refused, so the row keeps the
// default icon. From a file (nothing left behind in TempDir) or from bytes in memory.
QImage ListIconFromFile(const std::string& path);
QImage ListIconFromBytes(const std::string& bytes);

}  // namespace uitoolkit
