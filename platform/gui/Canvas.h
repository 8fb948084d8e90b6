#pragma once

#include <QFont>
#include <QImage>
#include <QPainter>

#include <cstdint>
#include <string>
#include <string_view>

namespace gui {

using COLORREF = std::uint32_t;  // 0x00BBGGRR
constexpr COLORREF RGB(int r, int g, int b) {
    return static_cast<COLORREF>((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}
QColor ToQColor(COLORREF colour);

struct RECT {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool Contains(int x, int y) const { return x >= left && x < right && y >= top && y < bottom; }
    bool operator==(const RECT&) const = default;
};

// DrawText format flags, with their Windows values.
enum : std::uint32_t {
    DT_LEFT = 0x0,
    DT_CENTER = 0x1,
    DT_RIGHT = 0x2,
    DT_VCENTER = 0x4,
    DT_BOTTOM = 0x8,
    DT_WORDBREAK = 0x10,
    DT_SINGLELINE = 0x20,
    DT_CALCRECT = 0x400,
    DT_PATH_ELLIPSIS = 0x4000,  // a path too long keeps its start and its end
    DT_END_ELLIPSIS = 0x8000,
};

// A font by face name with the suite's fallbacks: the face, then the common CJK and Latin
// faces of this desktop, and "Noto Sans CJK SC" so Han text takes its simplified forms.
// height is the cell height in pixels, weight 100..900 (0: normal).
QFont MakeFont(const std::string& face, int height, int weight = 0, bool underline = false);
// A font whose line (ascent plus descent) is at most `height` pixels, as a font asked for by
// its cell height is on Windows; MakeFont's `height` is the em size, which draws larger.
QFont MakeFontOfLineHeight(const std::string& face, int height, int weight = 0);
// The skinned windows' face: the installed YaHei family ("微软雅黑") when there is one, else
// "Arial".
std::string PreferredFace();

// GDI-like drawing over a QPainter: the operations the suite's windows paint with.
class Canvas {
public:
    explicit Canvas(QPaintDevice* device);

    void FillRect(const RECT& rect, COLORREF colour);
    void Line(int x1, int y1, int x2, int y2, COLORREF colour, int width = 1);
    void RoundRect(const RECT& rect, int radius, COLORREF fill, COLORREF border);
    // Draws src of the image into dest, blending by the image's per-pixel alpha.
    void AlphaBlend(const RECT& dest, const QImage& image, const RECT& src);

    void SetFont(const QFont& font) { font_ = font; }
    void SetTextColor(COLORREF colour) { text_colour_ = colour; }
    // Draws (or with DT_CALCRECT measures, adjusting rect) UTF-8 text; returns the text height.
    int DrawText(std::string_view text, RECT& rect, std::uint32_t format);
    // A disabled text: once in the highlight colour, once one pixel up and left in grey.
    void DrawEmbossedText(std::string_view text, RECT rect, std::uint32_t format);

    QPainter& Painter() { return painter_; }
    // Only this area is being painted: drawing wholly outside it is skipped (GDI's clip box).
    void SetPaintArea(const QRect& area) { paint_area_ = area; }

private:
    bool Visible(const QRect& rect) const { return paint_area_.isNull() || paint_area_.intersects(rect); }

    QPainter painter_;
    QRect paint_area_;
    QFont font_;
    COLORREF text_colour_ = RGB(0, 0, 0);
};

}  // namespace gui
