#pragma once

#include <QApplication>

namespace benchsupport {

// The QApplication a window benchmark needs, on the offscreen platform.
class OffscreenApplication {
private:
    // Members are made in order: the platform is chosen before the application exists.
    bool offscreen_ = qputenv("QT_QPA_PLATFORM", "offscreen");
    int argc_ = 1;
    char name_[8] = "bench";
    char* argv_[1] = {name_};
    // Never destroyed: benchmarks keep it in a static object, and at exit Qt's thread data
    // is gone before static objects are, so destroying it then crashes.
    QApplication* app_ = new QApplication(argc_, argv_);
};

}  // namespace benchsupport
