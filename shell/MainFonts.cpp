/*
 * Builds the five interface fonts from the first YaHei family installed, or from Arial when there
 * is none.
 */
#include "shell/MainFonts.h"

#include <QFontDatabase>

#include "platform/gui/Canvas.h"

namespace shell {

MainFonts MakeMainFonts() {
    MainFonts fonts;
    QString face = "Arial";
    for (const QString& family : QFontDatabase::families())
        if (family.contains("微软雅黑") || family.contains("Microsoft YaHei")) {
            face = family;
            fonts.yahei = true;
            break;
        }
    // Index i gives one font's weight and height: i = 0 is weight 500, height 18 in YaHei or 15 in
    // Arial.
    constexpr int kWeights[5] = {500, 500, 500, 600, 600};
    constexpr int kYaheiHeights[5] = {18, 21, 24, 32, 38};
    constexpr int kArialHeights[5] = {15, 18, 21, 28, 34};
    for (int i = 0; i < 5; ++i)
        fonts.font[static_cast<std::size_t>(i)] =
            gui::MakeFont(face.toStdString(), fonts.yahei ? kYaheiHeights[i] : kArialHeights[i], kWeights[i]);
    return fonts;
}

}  // namespace shell
