// Runs GoogleTest inside a QApplication on a real X server (Qt's xcb platform): for what only
// an X server shows, such as shaped windows without a compositor. The test runs under
// xvfb-run; the desktop's dialogs and programs are answered as a cancel throughout.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/RecordingDialogs.h"

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication app(argc, argv);
    testsupport::RecordingDialogs no_real_dialogs;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
