#pragma once

#include <QFont>

#include <array>

namespace pagebase {

// The five shared fonts of the main window: the installed YaHei family when there is one,
// else Arial, with weights 500, 500, 500, 600, 600 and the heights of that face.
struct MainFonts {
    std::array<QFont, 5> font;
    bool yahei = false;
};
MainFonts MakeMainFonts();

}  // namespace pagebase
