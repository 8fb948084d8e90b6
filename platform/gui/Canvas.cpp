/*
 * Draws fills, lines, rounded boxes, images and text through one QPainter, translating GDI-style
 * rectangles, COLORREF colours and DT_ flags for Qt. The drawing calls ask Visible before they
 * paint and set the pen, brush or font they need, so none depends on what an earlier call left.
 * Antialiasing of shapes stays off between calls, and RoundRect turns it on just for itself. Text
 * takes its font and colour from font_ and text_colour_ at the moment of drawing.
 */
#include "platform/gui/Canvas.h"

#include <QFontDatabase>
#include <QFontMetrics>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace gui {
namespace {

constexpr COLORREF kHighlight = RGB(255, 255, 255);
constexpr COLORREF kGrayText = RGB(160, 160, 160);

Qt::Alignment Alignment(std::uint32_t format) {
    Qt::Alignment horizontal = Qt::AlignLeft;
    if (format & DT_CENTER) horizontal = Qt::AlignHCenter;
    if (format & DT_RIGHT) horizontal = Qt::AlignRight;
    Qt::Alignment vertical = Qt::AlignTop;
    // Vertical placement counts only with DT_SINGLELINE; other text starts at the top.
    if ((format & DT_SINGLELINE) && (format & DT_VCENTER)) vertical = Qt::AlignVCenter;
    if ((format & DT_SINGLELINE) && (format & DT_BOTTOM)) vertical = Qt::AlignBottom;
    return horizontal | vertical;
}

}  // namespace

// A COLORREF keeps red in the lowest byte: 0x0000FF is pure red and 0xFF0000 pure blue.
QColor ToQColor(COLORREF colour) { return QColor(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF); }

QFont MakeFont(const std::string& face, int height, int weight, bool underline) {
    QFont font;
    font.setFamilies({QString::fromStdString(face), "Microsoft YaHei", "Noto Sans CJK SC", "Noto Sans", "DejaVu Sans"});
    // This is the em size, not the line height; zero or a negative height gives 12 pixels.
    font.setPixelSize(height > 0 ? height : 12);
    if (weight > 0) font.setWeight(static_cast<QFont::Weight>(weight));
    font.setUnderline(underline);
    font.setStyleStrategy(QFont::PreferAntialias);
    return font;
}

QFont MakeFontOfLineHeight(const std::string& face, int height, int weight) {
    QFont font = MakeFont(face, height, weight);
    // The line grows with the em size: scale once, then step down while it is still too tall.
    const int line = QFontMetrics(font).height();
    if (line <= height) return font;
    // The em size so far equals height, so scaling by height / line gives height * height / line.
    // For height 20 and a line of 27 that is 400 / 27 = 14, and the loop then steps down from 14
    // until the line fits or the size is 1.
    for (int size = std::max(1, height * height / line); size > 0; --size) {
        font.setPixelSize(size);
        if (size == 1 || QFontMetrics(font).height() <= height) break;
    }
    return font;
}

std::string PreferredFace() {
    // The font list is searched once, on the first call; families installed later are not noticed.
    static const std::string face = [] {
        for (const QString& family : QFontDatabase::families())
            if (family.contains("微软雅黑") || family.contains("Microsoft YaHei")) return family.toStdString();
        return std::string("Arial");
    }();
    return face;
}

Canvas::Canvas(QPaintDevice* device) : painter_(device) {
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
}

void Canvas::FillRect(const RECT& rect, COLORREF colour) {
    if (!Visible(QRect(rect.left, rect.top, rect.Width(), rect.Height()))) return;
    painter_.fillRect(QRect(rect.left, rect.top, rect.Width(), rect.Height()), ToQColor(colour));
}

void Canvas::Line(int x1, int y1, int x2, int y2, COLORREF colour, int width) {
    // A horizontal line has almost no height of its own, so the box grows by the pen width: (10,5)
    // to (50,5) at width 3 is tested as x 7 to 53, y 2 to 8.
    if (!Visible(QRect(QPoint(std::min(x1, x2), std::min(y1, y2)), QPoint(std::max(x1, x2), std::max(y1, y2))).adjusted(-width, -width, width, width)))
        return;
    painter_.setPen(QPen(ToQColor(colour), width));
    painter_.drawLine(x1, y1, x2, y2);
}

void Canvas::RoundRect(const RECT& rect, int radius, COLORREF fill, COLORREF border) {
    if (!Visible(QRect(rect.left, rect.top, rect.Width(), rect.Height()))) return;
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setPen(QPen(ToQColor(border), 1));
    painter_.setBrush(ToQColor(fill));
    // The one-pixel pen is centred on the path, so the path is inset by half a pixel: a box from 0
    // to 20 is traced from 0.5 to 19.5 and its border fills whole pixels within the box.
    painter_.drawRoundedRect(QRectF(rect.left + 0.5, rect.top + 0.5, rect.Width() - 1, rect.Height() - 1), radius, radius);
    painter_.setBrush(Qt::NoBrush);
    painter_.setRenderHint(QPainter::Antialiasing, false);
}

void Canvas::AlphaBlend(const RECT& dest, const QImage& image, const RECT& src) {
    if (!Visible(QRect(dest.left, dest.top, dest.Width(), dest.Height()))) return;
    painter_.drawImage(QRect(dest.left, dest.top, dest.Width(), dest.Height()), image,
                       QRect(src.left, src.top, src.Width(), src.Height()));
}

int Canvas::DrawText(std::string_view text, RECT& rect, std::uint32_t format) {
    const QString string = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    const QFontMetrics metrics(font_);
    // Text wraps only when DT_WORDBREAK is given without DT_SINGLELINE.
    const bool single = (format & DT_SINGLELINE) || !(format & DT_WORDBREAK);
    const int flags = static_cast<int>(Alignment(format)) | (single ? Qt::TextSingleLine : Qt::TextWordWrap);
    if (format & DT_CALCRECT) {
        // Rounded up, so drawing into the measured box never elides the text it was measured for.
        const int single_width = static_cast<int>(std::ceil(QFontMetricsF(font_).horizontalAdvance(string)));
        // Wrapping uses the caller's width, at least 1, and a height of about a million pixels so
        // that the result is not limited by it.
        const QRect bounds = single ? QRect(0, 0, single_width, metrics.height())
                                    : metrics.boundingRect(QRect(0, 0, std::max(rect.Width(), 1), 1 << 20), flags, string);
        rect.right = rect.left + bounds.width();
        rect.bottom = rect.top + bounds.height();
        return bounds.height();
    }
    // Text is clipped to its rectangle, so one outside the painted area shows nothing.
    if (!Visible(QRect(rect.left, rect.top, rect.Width(), rect.Height()))) return 0;
    QString shown = string;
    if ((format & DT_END_ELLIPSIS) && single) shown = metrics.elidedText(string, Qt::ElideRight, rect.Width());
    // Elides the full string again, so with both ellipsis flags the middle one wins.
    if ((format & DT_PATH_ELLIPSIS) && single) shown = metrics.elidedText(string, Qt::ElideMiddle, rect.Width());
    painter_.setFont(font_);
    painter_.setPen(ToQColor(text_colour_));
    QRect drawn;
    painter_.drawText(QRect(rect.left, rect.top, rect.Width(), rect.Height()), flags, shown, &drawn);
    return drawn.height();
}

// DrawText reads text_colour_, so the colour is swapped for each pass and put back at the end. The
// white copy goes down first at the given place, and the grey one covers it one pixel up and left,
// leaving a light edge at the lower right. The rectangle is taken by value because it is shifted
// here.
void Canvas::DrawEmbossedText(std::string_view text, RECT rect, std::uint32_t format) {
    const COLORREF colour = text_colour_;
    text_colour_ = kHighlight;
    DrawText(text, rect, format);
    rect.left -= 1, rect.top -= 1, rect.right -= 1, rect.bottom -= 1;
    text_colour_ = kGrayText;
    DrawText(text, rect, format);
    text_colour_ = colour;
}

}  // namespace gui
