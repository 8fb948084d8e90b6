/*
 * Runs the updater's message window in its own modal loop and checks which result each way of
 * closing it gives, then which text each kind of window shows. The input has to come from inside
 * that loop, so each case queues a timer shot first and then blocks in DoModal. The fixture keeps
 * the skin library open for the length of each test.
 */
#include "updater/RefresherMsg.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <string>
#include <vector>

#include "tests/support/ProcessEvents.h"
#include "uitoolkit/SkinImages.h"

namespace {

class RefresherWindowsTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH)); }
    void TearDown() override { uitoolkit::CloseSkinLibrary(); }
};

// Each way out of the message window and its result; Esc and Enter end nothing.
TEST_F(RefresherWindowsTest, MessageWindowResults) {
    struct Case {
        int kind;
        std::uint32_t message;
        gui::WPARAM wparam;
        int result;
    };
    const std::vector<Case> cases = {
        {updater::CRefresherMsg::kNewerVersion, platform::WM_COMMAND, 1, 1},
        {updater::CRefresherMsg::kNewerVersion, platform::WM_COMMAND, 2, 2},
        {updater::CRefresherMsg::kNewerVersion, platform::WM_CLOSE, 0, 2},
        {updater::CRefresherMsg::kAlreadyCurrent, platform::WM_COMMAND, 2, 2},
    };
    for (const Case& c : cases) {
        updater::CRefresherMsg window(c.kind, "发现新版本 9", "Title");
        bool survived_keys = false;
        // Queued before DoModal, because that call returns only when the loop ends. The captured
        // window and flag outlive the shot, which fires during the call.
        QTimer::singleShot(0, [&] {
            QTest::keyClick(&window, Qt::Key_Escape);
            QTest::keyClick(&window, Qt::Key_Return);
            // Read after both keys and before the post. The result alone would not show that Esc
            // had ended the loop with 2, since three of the four cases expect 2 anyway.
            survived_keys = window.InModalLoop();
            gui::PostMessage(&window, c.message, c.wparam, 0);
        });
        EXPECT_EQ(window.DoModal(), c.result) << c.kind << " " << c.message << " " << c.wparam;
        EXPECT_TRUE(survived_keys);
    }
    updater::CRefresherMsg current(updater::CRefresherMsg::kAlreadyCurrent, "not shown", "Title");
    EXPECT_EQ(current.ShownText(), "当前所安装的软件版本已是最新版。");
    updater::CRefresherMsg newer(updater::CRefresherMsg::kNewerVersion, "发现新版本 9", "Title");
    EXPECT_EQ(newer.ShownText(), "发现新版本 9");
}

}  // namespace
