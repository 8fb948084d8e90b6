/*
 * Tests the window shown while an app is installed: its message, its moving chunk, its disabled
 * buttons and the way an install's end reaches it. The tablet tests run the adb client on a worker
 * thread against a simulated tablet while the window is modal, and a timer plays the user. The
 * others hand verdicts to windows without a tablet, directly or through a Reporter. The fixtures
 * open the skin library before each test and own the parent page.
 */
#include "apps/ApkInstallWnd.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <algorithm>
#include <set>
#include <thread>

#include "devicelink/AdbClient.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/RealAdb.h"
#include "tools/tabletsim/SimulatedTablet.h"
#include "uitoolkit/DaviraItems.h"
#include "uitoolkit/SkinImages.h"

namespace {

using apps::CApkInstallWnd;

// The trailing spaces belong to the text: the app's name follows them directly.
constexpr const char* kInstalling = "正在安装    ";
constexpr const char* kSucceeded = "应用安装操作已经成功完成";
constexpr const char* kFailed = "应用安装失败，请重试";

QPoint CentreOf(const gui::RECT& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

// Exposes where the OK button and the message are.
class InstallWnd : public CApkInstallWnd {
public:
    using CApkInstallWnd::CApkInstallWnd;
    QPoint OkCentre() const { return CentreOf(okButton.rect); }
    QPoint CloseCentre() const { return CentreOf(closeButton.rect); }
    // Whether the message shows whole: every line within its rectangle, which lies above the
    // button band and inside the window.
    bool MessageShowsWhole() const {
        const gui::RECT& rect = messageItem.rect;
        // One pixel is enough, since the canvas only measures here and draws nothing.
        QImage scratch(1, 1, QImage::Format_ARGB32_Premultiplied);
        gui::Canvas canvas(&scratch);
        canvas.SetFont(uitoolkit::SharedTextFont());
        // Measuring starts from the message's own width and no height; DT_CALCRECT then sets the
        // size the text needs, which must not exceed the item's rectangle.
        gui::RECT needed{0, 0, rect.Width(), 0};
        canvas.DrawText(messageItem.text, needed, gui::DT_CALCRECT | messageItem.format);
        return needed.Height() <= rect.Height() && needed.Width() <= rect.Width() && rect.left >= 0 && rect.right <= kWidth && rect.top >= 41 &&
               rect.bottom <= 181;
    }
};

class ApkInstallWndTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH));
        page.resize(900, 600);
    }
    void TearDown() override { uitoolkit::CloseSkinLibrary(); }

    gui::Window page;
};

// The app page's flow: buttons disabled, a worker running the real install on a slow tablet
// while the window is modal, the end coming back through the window thread.
class ApkInstallOnTabletTest : public ApkInstallWndTest {
protected:
    ApkInstallOnTabletTest() : tablet(Options(adb.ServerPort())) {}
    static tabletsim::SimulatedTabletOptions Options(int port) {
        tabletsim::SimulatedTabletOptions options;
        options.adb_server_port = port;
        return options;
    }
    void SetUp() override {
        ApkInstallWndTest::SetUp();
        ASSERT_TRUE(tablet.Start());
        // Waits until the adb server lists the tablet as ready, so the install does not start
        // without a device.
        ASSERT_TRUE(adb.WaitForDevices({tablet.Serial() + "\tdevice"}));
        auto faults = tablet.State().Faults();
        // With a delay of 1500 ms the 15 ms watch in Install can tick up to about 100 times during
        // the install, far more than the tests' bound of 3.
        faults.package_delay_ms = 1500;
        tablet.State().SetFaults(faults);
    }

    struct Outcome {
        int code = 0;
        std::string message;
        int chunk_places = 0;
        // Counts rounds of two clicks and one close, not single clicks.
        int clicks_ignored = 0;
        std::string adb_output;  // what adb said, for a failure's message
    };
    Outcome Install() {
        Outcome outcome;
        InstallWnd window(&page, "Demo App");
        window.Initialise();
        window.EnableInstallButtons(false);
        EXPECT_EQ(window.MessageText(), std::string(kInstalling) + "Demo App");
        std::thread worker([reporter = window.MakeReporter(), &outcome] {
            devicelink::CAdbClient client;
            reporter.InstallEnded(client.InstallApk(std::string(TEST_APK_DIR) + "/demo.apk", devicelink::CAdbClient::kInstallTimeoutMs));
            // Written after the end was reported, while the window may already be closing; it is
            // read only after the join.
            outcome.adb_output = client.OutputText();
        });
        // A set, so a chunk standing still counts as one place however many ticks see it.
        std::set<std::pair<int, int>> places;
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, [&] {
            if (!window.ButtonsEnabled()) {
                const gui::RECT shown = window.ChunkShown();
                places.insert({shown.left, shown.Width()});
                // Disabled buttons and the desktop's close do nothing while the install runs.
                QTest::mouseClick(&window, Qt::LeftButton, {}, window.OkCentre());
                QTest::mouseClick(&window, Qt::LeftButton, {}, window.CloseCentre());
                window.close();
                ++outcome.clicks_ignored;
            } else if (window.MessageText() != std::string(kInstalling) + "Demo App") {
                // The buttons are enabled again and the text has changed, so the end has arrived.
                // The message is kept before the click on OK, which ends DoModal.
                outcome.message = window.MessageText();
                QTest::mouseClick(&window, Qt::LeftButton, {}, window.OkCentre());
            }
        });
        watch.start(15);
        outcome.code = window.DoModal();
        // Joined before `outcome` is returned, since the worker writes into it by reference.
        worker.join();
        outcome.chunk_places = static_cast<int>(places.size());
        return outcome;
    }

    // Declared before the tablet, whose constructor asks for its port; members are built in this
    // order and destroyed in reverse.
    testsupport::RealAdb adb;
    tabletsim::SimulatedTablet tablet;
};

TEST_F(ApkInstallOnTabletTest, TheChunkMovesUntilTheInstallEndsAndOkCloses) {
    const Outcome outcome = Install();
    EXPECT_EQ(outcome.code, uitoolkit::IDOK);
    EXPECT_EQ(outcome.message, kSucceeded) << outcome.adb_output;
    EXPECT_GT(outcome.chunk_places, 3);  // ticks went on while the worker waited for the tablet
    EXPECT_GT(outcome.clicks_ignored, 3);
    // The tablet itself must hold the package; the success message alone would not prove the
    // install.
    const auto packages = tablet.State().Packages();
    EXPECT_TRUE(std::any_of(packages.begin(), packages.end(), [](const auto& p) { return p.package == "com.example.demo"; }));
}

TEST_F(ApkInstallOnTabletTest, AFailedInstallSaysSo) {
    // The faults set by SetUp are read and extended, so the delay stays in force.
    auto faults = tablet.State().Faults();
    faults.install_failure = "INSTALL_FAILED_INSUFFICIENT_STORAGE";
    tablet.State().SetFaults(faults);
    const Outcome outcome = Install();
    // OK closes the window after a failure too, so the code is IDOK both times and the message
    // tells the outcomes apart.
    EXPECT_EQ(outcome.code, uitoolkit::IDOK);
    EXPECT_EQ(outcome.message, std::string(kFailed) + "\n平板的存储空间不足。请删除一些文件或不用的应用后重试。");
}

// Each verdict has its own words, shown whole: a tablet or adb that did not answer is not a
// refusal, and a refusal says why.
TEST_F(ApkInstallWndTest, EachVerdictSaysWhatHappened) {
    using devicelink::InstallVerdict;
    const std::pair<devicelink::InstallResult, std::string> cases[] = {
        {{InstallVerdict::Installed, {}}, kSucceeded},
        {{InstallVerdict::Refused, "INSTALL_FAILED_OLDER_SDK"}, std::string(kFailed) + "\n这个应用需要更新的安卓系统，本平板的系统版本太低，无法安装。"},
        {{InstallVerdict::Refused, "INSTALL_FAILED_USER_RESTRICTED"}, std::string(kFailed) + "\n平板不允许通过USB安装应用。请在平板的“开发者选项”中打开“USB安装”（有的系统叫“通过USB安装”），或在平板屏幕上确认安装，然后重试。"},
        {{InstallVerdict::NoAnswer, {}}, "平板或adb服务没有响应，请检查平板的连接后重试。"},
        {{InstallVerdict::FileUnreadable, {}}, std::string(kFailed) + "\n安装包文件无法读取，请检查文件后重试"},
    };
    for (const auto& [result, text] : cases) {
        InstallWnd window(&page, "Demo App");
        window.Initialise();
        window.ReportInstallEnd(result);
        EXPECT_EQ(window.MessageText(), text);
        EXPECT_TRUE(window.MessageShowsWhole()) << text;
        EXPECT_TRUE(window.ButtonsEnabled());
    }
}

// A second window closes the first, and the first install's end never reaches the second.
TEST_F(ApkInstallWndTest, OneWindowAtATimeAndReportsReachOnlyTheirOwn) {
    // On the heap, so the test can destroy it while its reporter lives on.
    auto* first = new InstallWnd(&page, "first");
    CApkInstallWnd::Reporter first_reporter = first->MakeReporter();
    InstallWnd second(&page, "second");
    int first_code = -1;
    // Queued, so it runs inside the first window's modal loop. Nobody clicks OK here: the second
    // window's Initialise is what ends that loop, with IDOK.
    QTimer::singleShot(0, [&] { second.Initialise(); });
    first_code = first->DoModal();
    EXPECT_EQ(first_code, uitoolkit::IDOK);
    EXPECT_EQ(CApkInstallWnd::Open(), &second);
    delete first;

    std::thread late([&] { first_reporter.InstallEnded({devicelink::InstallVerdict::Installed, {}}); });
    late.join();
    // The condition never holds, so this simply runs the event loop for 100 ms and gives a stray
    // report time to show.
    testsupport::ProcessUntil([] { return false; }, 100);
    EXPECT_EQ(second.MessageText(), std::string(kInstalling) + "second");

    // A refusal code without words of its own, such as X, is shown in brackets within a general
    // refusal.
    std::thread own([reporter = second.MakeReporter()] { reporter.InstallEnded({devicelink::InstallVerdict::Refused, "X"}); });
    own.join();
    EXPECT_TRUE(testsupport::ProcessUntil([&] { return second.MessageText() == std::string(kFailed) + "\n平板拒绝安装（X）。"; }));
    EXPECT_TRUE(second.ButtonsEnabled());
    // A width of 0 means that no chunk is shown once the end is in.
    EXPECT_EQ(second.ChunkShown().Width(), 0);
}

}  // namespace
