#include <gtest/gtest.h>

#include <QTimer>

#include "tests/support/ProcessEvents.h"
#include "tests/support/XScreen.h"
#include "uitoolkit/PopupWindows.h"
#include "uitoolkit/SkinImages.h"

namespace {

using namespace uitoolkit;

class OnXServerTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(OpenSkinLibrary(SKIN_LIBRARY_PATH)); }
    void TearDown() override { CloseSkinLibrary(); }
    // What the screen shows of the window now (the X server's picture, not the window's own).
    static QImage OnScreen(QWidget& window) {
        testsupport::ProcessUntil([] { return false; }, 300);
        const QPoint at = window.mapToGlobal(QPoint(0, 0));
        return testsupport::XScreenPicture().copy(at.x(), at.y(), window.width(), window.height());
    }
    // How much of the picture is black.
    static double BlackShare(const QImage& picture) {
        int black = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) black += (picture.pixel(x, y) & 0xFFFFFF) == 0;
        return picture.isNull() ? 1.0 : static_cast<double>(black) / (picture.width() * picture.height());
    }
};

// The message window asked over a modal box (the close question during a batch install) shows
// its picture on a server without a compositor, as does the box below it and a toast.
TEST_F(OnXServerTest, PopupsAreDrawnWithoutACompositor) {
    gui::Window main_window;
    main_window.resize(800, 600);
    main_window.setStyleSheet("background: white");  // what shows through a shaped window's cut-away parts
    auto* page = new gui::Window(&main_window);  // the box belongs to a page of the main window
    page->setGeometry(0, 80, 800, 500);
    main_window.show();
    CPopupBoxDialog box(page);
    double box_black = 1, message_black = 1, toast_black = 1;
    QTimer::singleShot(0, [&] {
        box_black = BlackShare(OnScreen(box));
        CMessageWindow question("提示", &main_window, "还有任务正在进行中，是否中断任务并关闭窗口?", true);
        QTimer::singleShot(0, [&] {
            message_black = BlackShare(OnScreen(question));
            CToastWnd* toast = CToastWnd::Show("开始下载", &main_window);
            toast_black = BlackShare(OnScreen(*toast));
            question.EndDialog(IDOK);
        });
        question.DoModal();
        box.EndDialog(IDOK);
    });
    box.DoModal();
    // (The pictures have no black of their own.)
    EXPECT_EQ(box_black, 0);
    EXPECT_EQ(message_black, 0);
    EXPECT_EQ(toast_black, 0);
}

}  // namespace
