/*
 * Turns a package's icon into a premultiplied list-row image, after shared scaling code has
 * accepted and resized it. A refused icon gives a null image, not an error.
 */
#include "uitoolkit/ListIcon.h"

#include <filesystem>

#include "common/IconScaling.h"

namespace uitoolkit {

QImage ListIconFromFile(const std::string& path) {
    const std::string scaled = common::ScaleIconToTemp(path);
    if (scaled.empty()) return {};
    QImage loaded(QString::fromStdString(scaled));
    std::error_code error;
    // Runs whether or not the load worked; the error_code form keeps a failed removal from
    // throwing.
    std::filesystem::remove(scaled, error);
    return loaded.isNull() ? QImage() : loaded.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

QImage ListIconFromBytes(const std::string& bytes) {
    const auto pixels = common::ScaleIconBytes(bytes);
    if (!pixels) return {};
    const QImage borrowed(pixels->bgra.data(), static_cast<int>(pixels->width), static_cast<int>(pixels->height),
                          static_cast<qsizetype>(pixels->width) * 4, QImage::Format_ARGB32);
    // Converting to another format makes an image of its own: nothing points into `pixels`.
    return borrowed.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

}  // namespace uitoolkit
