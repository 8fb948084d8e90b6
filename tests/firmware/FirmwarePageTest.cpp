#include "firmware/FirmWareWnd.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/AppValues.h"
#include "common/StringTable.h"
#include "devicelink/AdbPresence.h"
#include "pagebase/AppMessages.h"
#include "platform/ProfileFile.h"
#include "shell/SingleInstance.h"
#include "shell/VErurizAve.h"
#include "tests/support/DiagnosticsCapture.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TabletRig.h"
#include "tests/support/TempFolder.h"
#include "uitoolkit/PopupWindows.h"

namespace {

using firmware::CFirmWareWnd;

// The main window as the page sees it: the status texts and closing states it is sent.
class RecordingMain : public gui::Window {
public:
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override {
        if (message == pagebase::kMsgStatusText) statuses.push_back(static_cast<int>(wparam));
        if (message == pagebase::kMsgCloseAllowed) closing.push_back(static_cast<int>(wparam));
        if (message == pagebase::kMsgFlashModeTablet) flash_mode.push_back(static_cast<int>(wparam));
        return gui::Window::WindowProc(message, wparam, lparam);
    }
    std::vector<int> statuses, closing, flash_mode;
};

std::string Image(const std::string& name) { return std::string(SAMPLE_IMAGE_DIR) + "/" + name + ".img"; }

// Answers each message window that opens: the text is written down, then `answer` (OK or
// Cancel) for two-button windows, OK otherwise.
class MessageAnswerer {
public:
    explicit MessageAnswerer(int answer = uitoolkit::IDOK) : answer_(answer) {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            uitoolkit::CMessageWindow* open = uitoolkit::CMessageWindow::Open();
            if (!open || !open->InModalLoop() || open == answered_) return;
            texts.push_back(open->MessageText());
            answered_ = open;
            gui::PostMessage(open, platform::WM_COMMAND, static_cast<gui::WPARAM>(answer_), 0);
        });
        timer_.start(10);
    }
    void SetAnswer(int answer) { answer_ = answer; }
    std::vector<std::string> texts;

private:
    int answer_;
    QTimer timer_;
    QPointer<uitoolkit::CMessageWindow> answered_;
};

class FirmwarePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.SkinLoaded());
        for (const char* file : {CFirmWareWnd::kManagerFile, CFirmWareWnd::kPluginFile})
            rig.adb.Program().Install(file, std::string(PROGRAM_DIR) + "/" + file);
        main.resize(1020, 700);
    }
    void TearDown() override { page.reset(); }

    CFirmWareWnd& OpenPage(firmware::FlashTiming timing = {}) {
        page = std::make_unique<CFirmWareWnd>(&main, timing);
        page->setGeometry(1, 87, 1018, 582);
        page->Initialise();
        return *page;
    }
    void Command(int command) { gui::SendMessage(page.get(), platform::WM_COMMAND, static_cast<gui::WPARAM>(command), 0); }
    // The plug-in's own count of hooked messages and its last format answer (slots 2 and 1).
    int HookedMessages() const { return page->Plugin()->PluginSlot2(); }
    int LastFormatAnswer() const { return page->Plugin()->PluginSlot1(); }

    std::unique_ptr<tabletsim::SimulatedTablet> StartTablet(const std::string& usb_port = "1-1") {
        auto tablet = rig.Tablet(usb_port, false);
        EXPECT_TRUE(tablet->Start());
        return tablet;
    }
    // The USB interfaces show, and adb has the tablet (a reboot needs it).
    bool Connected(const tabletsim::SimulatedTablet& tablet) {
        return testsupport::ProcessUntil([] { return devicelink::CountAdbInterfaces() == 1; }, 20000) &&
               rig.adb.WaitForDevices({tablet.Serial() + "\tdevice"});
    }
    bool TabletsConnected(std::size_t count) {
        return testsupport::ProcessUntil([&] { return devicelink::CountAdbInterfaces() == static_cast<int>(count); }, 20000);
    }
    // Chooses the image through the page's file dialog.
    void Choose(const std::string& path) {
        dialogs.answers.push_back({path});
        Command(CFirmWareWnd::kCmdChooseImage);
    }

    testsupport::TabletRig rig;
    testsupport::ScopedEnv pluginSysfs{"DAVIRA_SYSFS_ROOT", rig.sysfs.Path()};
    testsupport::RecordingDialogs dialogs;
    RecordingMain main;
    std::unique_ptr<CFirmWareWnd> page;
};

// A whole flash: the image chosen, the start confirmed, the tablet rebooted into flashing
// mode, start, 37 % with its elapsed time, the format question, success; "完成" back to the
// normal view and the tablet back as a normal tablet. A second flash times itself anew and
// gets Cancel to the format question.
TEST_F(FirmwarePageTest, AFlashFromChoiceToTheEnd) {
    auto tablet = StartTablet();
    OpenPage();
    ASSERT_NE(page->Plugin(), nullptr);
    Choose(Image("question"));
    EXPECT_EQ(dialogs.calls, std::vector<std::string>{"file "});
    EXPECT_EQ(page->PathText(), Image("question"));
    EXPECT_EQ(platform::GetPrivateProfileString("firmware", "path", "", 511, common::App().IniPath), Image("question"));

    for (const int answer : {uitoolkit::IDOK, uitoolkit::IDCANCEL}) {
        ASSERT_TRUE(Connected(*tablet));
        main.statuses.clear();
        main.closing.clear();
        MessageAnswerer answerer;
        std::vector<std::pair<std::string, std::string>> seen;  // percent and elapsed texts while flashing
        QTimer sampler;
        QObject::connect(&sampler, &QTimer::timeout, [&] {
            if (page->CurrentView() == CFirmWareWnd::kFlashingView) seen.emplace_back(page->PercentText(), page->ElapsedText());
            if (answerer.texts.size() == 1) answerer.SetAnswer(answer);  // the confirmation had OK, the question gets this
        });
        sampler.start(5);
        Command(CFirmWareWnd::kCmdStart);
        ASSERT_FALSE(answerer.texts.empty());
        EXPECT_EQ(answerer.texts[0], common::LoadString(177));
        EXPECT_EQ(page->CurrentView(), CFirmWareWnd::kFlashingView);
        ASSERT_TRUE(testsupport::ProcessUntil([&] { return !main.closing.empty() && main.closing.back() == 1; }, 30000));
        EXPECT_EQ(main.statuses, (std::vector<int>{151, 205}));
        EXPECT_EQ(main.closing, (std::vector<int>{0, 1}));
        ASSERT_EQ(answerer.texts.size(), 2u);
        EXPECT_EQ(answerer.texts[1], common::LoadString(164));
        EXPECT_EQ(LastFormatAnswer(), answer == uitoolkit::IDOK ? 1 : 0);
        EXPECT_NE(std::find(seen.begin(), seen.end(), std::pair<std::string, std::string>("37%     ", "00分01秒")), seen.end());
        EXPECT_EQ(page->PercentText(), "100%     ");
        EXPECT_EQ(page->HeadingText(), common::LoadString(205));  // says how it ended, not "正在刷机"
        EXPECT_FALSE(page->FailureShown());
        EXPECT_EQ(page->StartButton().state, uitoolkit::kNormal);
        EXPECT_EQ(page->StartButton().text, common::LoadString(153));

        Command(CFirmWareWnd::kCmdStart);  // "完成"
        EXPECT_EQ(page->CurrentView(), CFirmWareWnd::kNormalView);
        EXPECT_EQ(page->StartButton().text, common::LoadString(145));
        EXPECT_TRUE(testsupport::ProcessUntil([&] { return !tablet->InFlashingMode(); }));  // the flash ended it
    }
}

// A failing image and a tablet pulled mid-flash: the failure text, 206, "完成" enabled.
TEST_F(FirmwarePageTest, AFailedFlashSaysSo) {
    const std::vector<std::pair<std::string, bool>> cases = {{"failing", false}, {"slow", true}};
    auto tablet = StartTablet();
    for (const auto& [image, pull] : cases) {
        ASSERT_TRUE(Connected(*tablet)) << image;
        OpenPage();
        ASSERT_TRUE(page->SetFirmwareImage(Image(image)));
        main.statuses.clear();
        MessageAnswerer answerer;
        Command(CFirmWareWnd::kCmdStart);
        if (pull) {
            ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->PercentText() == "1%     "; }, 30000));
            tablet->Unplug();
        }
        ASSERT_TRUE(testsupport::ProcessUntil([&] { return main.statuses.size() == 2; }, 30000)) << image;
        EXPECT_EQ(main.statuses, (std::vector<int>{151, 206})) << image;
        EXPECT_TRUE(page->FailureShown()) << image;
        // Where it got to, not 0 %.
        if (pull)
            EXPECT_NE(page->PercentText(), "0%     ");
        else
            EXPECT_EQ(page->PercentText(), "37%     ");
        EXPECT_EQ(page->StartButton().state, uitoolkit::kNormal) << image;
        EXPECT_EQ(page->StartButton().text, common::LoadString(153)) << image;
        tablet->Plug();  // a failed flash leaves the tablet in its flashing mode
        page.reset();
    }
}

// After a failed flash the tablet waits in its flashing mode, where adb does not see it: the
// main window hears of it, and "立即升级" with another image flashes it there (the way back the
// manual steps describe), without asking adb for a tablet.
TEST_F(FirmwarePageTest, ATabletLeftInItsFlashingModeIsFlashedAgain) {
    auto tablet = StartTablet();
    ASSERT_TRUE(Connected(*tablet));
    OpenPage();
    ASSERT_TRUE(page->SetFirmwareImage(Image("failing")));
    MessageAnswerer answerer;
    Command(CFirmWareWnd::kCmdStart);
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return main.statuses == std::vector<int>{151, 206}; }, 30000));
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->TabletWaitsInFlashingMode(); }, 10000));
    EXPECT_TRUE(testsupport::ProcessUntil([&] { return main.flash_mode == std::vector<int>{1}; }));
    EXPECT_EQ(devicelink::CountAdbInterfaces(), 0);
    Command(CFirmWareWnd::kCmdStart);  // "完成"

    ASSERT_TRUE(page->SetFirmwareImage(Image("quick")));
    EXPECT_TRUE(tablet->InFlashingMode());  // a new image alone starts nothing
    Command(CFirmWareWnd::kCmdStart);
    EXPECT_EQ(answerer.texts.back(), common::LoadString(177));  // asked, not "找不到设备！"
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return main.statuses.size() == 4; }, 30000));
    EXPECT_EQ(main.statuses, (std::vector<int>{151, 206, 151, 205}));
    EXPECT_EQ(main.flash_mode, (std::vector<int>{1, 0}));
    EXPECT_FALSE(page->TabletWaitsInFlashingMode());
    EXPECT_TRUE(testsupport::ProcessUntil([&] { return !tablet->InFlashingMode(); }));
}

// A flash that started and ended before the wait for its start would have run out: the page
// keeps showing how it ended (the wait ended with the start report).
TEST_F(FirmwarePageTest, AFinishedFlashOutlastsTheWaitForItsStart) {
    auto tablet = StartTablet();
    ASSERT_TRUE(Connected(*tablet));
    firmware::FlashTiming timing;
    timing.entry_ms = 3000;
    OpenPage(timing);
    ASSERT_TRUE(page->SetFirmwareImage(Image("quick")));
    MessageAnswerer answerer;
    Command(CFirmWareWnd::kCmdStart);
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return !main.closing.empty() && main.closing.back() == 1; }, 30000));
    testsupport::ProcessUntil([] { return false; }, 3500);  // past the wait
    EXPECT_EQ(page->CurrentView(), CFirmWareWnd::kFlashingView);
    EXPECT_EQ(page->HeadingText(), common::LoadString(205));
}

// A plug-in that never reports a start: the page goes back to its normal view when the entry
// timer fires.
TEST_F(FirmwarePageTest, NoStartReportEndsTheWait) {
    auto tablet = StartTablet();
    ASSERT_TRUE(Connected(*tablet));
    testsupport::TempFolder elsewhere;  // the plug-in looks for the flashing tablet there
    testsupport::ScopedEnv blind{"DAVIRA_SYSFS_ROOT", elsewhere.Path()};
    firmware::FlashTiming timing;
    timing.entry_ms = 1500;
    OpenPage(timing);
    ASSERT_TRUE(page->SetFirmwareImage(Image("quick")));
    MessageAnswerer answerer;
    Command(CFirmWareWnd::kCmdStart);
    EXPECT_EQ(page->CurrentView(), CFirmWareWnd::kFlashingView);
    EXPECT_TRUE(testsupport::ProcessUntil([&] { return page->CurrentView() == CFirmWareWnd::kNormalView; }, 10000));
    EXPECT_TRUE(main.statuses.empty());
    tablet->Plug();
}

// Bad input, each with its text, nothing changed.
TEST_F(FirmwarePageTest, BadInputIsRefusedWithItsText) {
    OpenPage();
    MessageAnswerer answerer;
    Command(CFirmWareWnd::kCmdStart);  // no image
    EXPECT_EQ(answerer.texts, std::vector<std::string>{std::string(common::LoadString(143))});

    Choose(Image("not-an-image"));  // refused by the plug-in
    EXPECT_EQ(answerer.texts.back(), common::LoadString(166));
    EXPECT_EQ(page->PathText(), common::LoadString(143));
    for (const std::string& path : {std::string(), Image("missing")}) EXPECT_FALSE(page->SetFirmwareImage(path)) << path;
    EXPECT_EQ(page->PathText(), common::LoadString(143));

    // Accepted, then refused: nothing is chosen any more (not the image before).
    ASSERT_TRUE(page->SetFirmwareImage(Image("quick")));
    Choose(Image("not-an-image"));
    answerer.texts.clear();
    Command(CFirmWareWnd::kCmdStart);
    EXPECT_EQ(answerer.texts, std::vector<std::string>{std::string(common::LoadString(143))});

    ASSERT_TRUE(page->SetFirmwareImage(Image("quick")));
    for (std::size_t tablets : {0u, 2u}) {
        std::vector<std::unique_ptr<tabletsim::SimulatedTablet>> running;
        for (std::size_t i = 0; i < tablets; ++i) running.push_back(StartTablet("1-" + std::to_string(i + 1)));
        ASSERT_TRUE(TabletsConnected(tablets));
        answerer.texts.clear();
        Command(CFirmWareWnd::kCmdStart);
        EXPECT_EQ(answerer.texts, std::vector<std::string>{std::string(common::LoadString(174))}) << tablets;
        EXPECT_EQ(page->CurrentView(), CFirmWareWnd::kNormalView);
    }
}

// A path handed over by a second start: taken in the normal view, refused during a flash.
TEST_F(FirmwarePageTest, AHandedOverPathWaitsForNoFlash) {
    common::App().FirmwarePathArg = Image("quick");
    OpenPage();
    EXPECT_EQ(page->PathText(), Image("quick"));
    EXPECT_EQ(platform::GetPrivateProfileString("firmware", "path", "", 511, common::App().IniPath), Image("quick"));

    const std::string other = Image("failing");
    page->PreviewFlashing(37, 5, false);
    gui::SendMessage(page.get(), common::kMsgFirmwarePath, 0, reinterpret_cast<gui::LPARAM>(&other));
    EXPECT_EQ(page->PathText(), Image("quick"));
    page->SetFlashView(CFirmWareWnd::kNormalView);
    gui::SendMessage(page.get(), common::kMsgFirmwarePath, 0, reinterpret_cast<gui::LPARAM>(&other));
    EXPECT_EQ(page->PathText(), other);
}

// Without the manager library, without the plug-in, or with a plug-in that is already
// initialised: a line (for the first two), a page that shows, no image accepted.
TEST_F(FirmwarePageTest, WithoutAPluginNoImageIsAccepted) {
    struct Case {
        const char* missing;
        const char* line;
    };
    for (const Case& c : {Case{CFirmWareWnd::kManagerFile, "LoadLibrary: "}, Case{CFirmWareWnd::kPluginFile, "Load DidiZuradoFun Error\n"}}) {
        std::filesystem::remove(rig.adb.Program() / c.missing);
        testsupport::DiagnosticsCapture diagnostics;
        OpenPage();
        EXPECT_NE(diagnostics.Text().find(c.line), std::string::npos) << diagnostics.Text();
        EXPECT_EQ(page->Plugin(), nullptr);
        EXPECT_FALSE(page->SetFirmwareImage(Image("quick")));
        EXPECT_EQ(page->PathText(), common::LoadString(143));
        page.reset();
        rig.adb.Program().Install(c.missing, std::string(PROGRAM_DIR) + "/" + c.missing);
    }
    OpenPage();
    ASSERT_NE(page->Plugin(), nullptr);
    CFirmWareWnd second(&main);
    second.Initialise();  // the same plug-in, initialised already: it refuses
    EXPECT_EQ(second.Plugin(), nullptr);
    EXPECT_FALSE(second.SetFirmwareImage(Image("quick")));
}

// Every message of the page reaches the plug-in's hook first; a callback made from inside the
// hook, on the window thread, works as one from the plug-in's thread.
TEST_F(FirmwarePageTest, ThePluginHearsEveryMessage) {
    OpenPage();
    const int before = HookedMessages();
    gui::SendMessage(page.get(), platform::WM_USER + 77, 0, 0);
    gui::SendMessage(page.get(), platform::WM_COMMAND, 4242, 0);
    EXPECT_EQ(HookedMessages(), before + 2);

    page->PreviewFlashing(0, 0, false);
    constexpr std::uint32_t kReportFromHook = 0x8000 + 1;  // the sample plug-in's
    gui::SendMessage(page.get(), kReportFromHook, 42, 0);
    EXPECT_EQ(page->PercentText(), "42%     ");
    EXPECT_EQ(page->ElapsedText(), "00分01秒");
}

// The main window hands a firmware path to the page, and holds the updater's close request
// while a flash has closing disabled.
TEST_F(FirmwarePageTest, TheMainWindowHandsOverAndWaitsForTheFlash) {
    shell::CHomeWnd::Timing timing;
    timing.start_flow = false;
    shell::VErurizAve window(timing, [](int index, gui::Window* owner) -> pagebase::CNaviDialog* {
        return index == pagebase::kFirmwarePageIndex ? new CFirmWareWnd(owner) : nullptr;
    });
    window.Initialise();
    auto* firmware_page = dynamic_cast<CFirmWareWnd*>(window.Page(pagebase::kFirmwarePageIndex));
    ASSERT_NE(firmware_page, nullptr);
    common::App().FirmwarePathArg = Image("quick");
    gui::SendMessage(&window, common::kMsgFirmwarePath, 0, 0);
    EXPECT_EQ(firmware_page->PathText(), Image("quick"));

    bool held = false;
    QTimer::singleShot(0, [&] {
        gui::SendMessage(&window, pagebase::kMsgCloseAllowed, 0, 0);  // a flash started
        gui::SendMessage(&window, platform::WM_COMMAND, 1, 0);
        QTimer::singleShot(300, [&] {
            held = window.InModalLoop();
            gui::SendMessage(&window, pagebase::kMsgCloseAllowed, 1, 0);  // it ended
        });
    });
    EXPECT_EQ(window.DoModal(), 1);
    EXPECT_TRUE(held);
}

// The page destroyed in the middle of a flash: the plug-in's reports to it end quietly.
TEST_F(FirmwarePageTest, DestroyedDuringAFlash) {
    auto tablet = StartTablet();
    ASSERT_TRUE(Connected(*tablet));
    OpenPage();
    ASSERT_TRUE(page->SetFirmwareImage(Image("slow")));
    MessageAnswerer answerer;
    Command(CFirmWareWnd::kCmdStart);
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->PercentText() == "1%     "; }, 30000));
    page.reset();
    tablet->Plug();
    EXPECT_TRUE(Connected(*tablet));
}

TEST(ElapsedTimeText, BelowAndAboveAnHour) {
    const std::vector<std::pair<long long, std::string>> cases = {{1, "00分01秒"}, {3599, "59分59秒"}, {3665, "1时01分05秒"}};
    for (const auto& [seconds, text] : cases) EXPECT_EQ(firmware::ElapsedTimeText(seconds), text) << seconds;
}

}  // namespace
