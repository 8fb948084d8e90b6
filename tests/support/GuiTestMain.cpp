// Runs GoogleTest inside a QApplication on Qt's offscreen platform, so window tests need no
// display, with the desktop's dialogs and programs answered as a cancel throughout: no test
// shows a real dialog or starts a browser (a test that cares puts in its own). Web page tests
// (WITH_WEB_PAGES) set the web engine up first.
#include <gtest/gtest.h>

#include <QApplication>

#include "tests/support/RecordingDialogs.h"
#ifdef WITH_WEB_PAGES
#include "platform/gui/WebPageHost.h"
#endif

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
#ifdef WITH_WEB_PAGES
    gui::PrepareWebPages();
#endif
    QApplication app(argc, argv);
    testsupport::RecordingDialogs no_real_dialogs;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
