#include "pagebase/MainFonts.h"

#include "platform/gui/Canvas.h"

namespace pagebase {

MainFonts MakeMainFonts() {
    MainFonts fonts;
    const std::string face = gui::PreferredFace();
    fonts.yahei = face != "Arial";
    constexpr int kWeights[5] = {500, 500, 500, 600, 600};
    constexpr int kYaheiHeights[5] = {18, 21, 24, 32, 38};
    constexpr int kArialHeights[5] = {15, 18, 21, 28, 34};
    for (int i = 0; i < 5; ++i)
        fonts.font[static_cast<std::size_t>(i)] =
            gui::MakeFont(face, fonts.yahei ? kYaheiHeights[i] : kArialHeights[i], kWeights[i]);
    return fonts;
}

}  // namespace pagebase
