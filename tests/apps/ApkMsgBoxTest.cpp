/*
 * Tests the box that asks before a backup, a restore or a batch install and then shows how it
 * goes. Where a test needs the modal loop, Run drives the box with steps from timers, and worker
 * reports come from short-lived threads through a Reporter. A recording page is the box's owner
 * and keeps the start and cancel messages it gets. The backup folder and the settings are looked
 * up through the fixture's program folder and the app's paths, so what the box writes can be read
 * back.
 */
#include "apps/ApkMsgBox.h"

#include <gtest/gtest.h>

#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "common/AppValues.h"
#include "pagebase/AppMessages.h"
#include "platform/ProfileFile.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RecordingDialogs.h"
#include "uitoolkit/SkinImages.h"

namespace {

using apps::CApkMsgBox;

// The tools page: records the box's messages with their mode.
class RecordingPage : public gui::Window {
public:
    // Only the two operation messages are noted, with wparam as the mode; everything still goes on
    // to the base class.
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override {
        if (message == pagebase::kMsgOperationStart || message == pagebase::kMsgOperationCancel)
            received.push_back({message, static_cast<int>(wparam)});
        return gui::Window::WindowProc(message, wparam, lparam);
    }
    std::vector<std::pair<std::uint32_t, int>> received;
};

QPoint CentreOf(const gui::RECT& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

class ApkMsgBoxTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH)); }
    void TearDown() override { uitoolkit::CloseSkinLibrary(); }

    static void Click(CApkMsgBox& box, const uitoolkit::CDaviraImageItem& button) {
        QTest::mouseClick(&box, Qt::LeftButton, {}, CentreOf(button.rect));
    }
    // Runs the box modally; `steps` run one after another from its loop.
    static int Run(CApkMsgBox& box, std::vector<std::function<void()>> steps) {
        auto next = std::make_shared<std::function<void(std::size_t)>>();
        *next = [&box, steps, next](std::size_t index) {
            // After the last step nothing more is queued and the box stays open until something
            // closes it, so the last step has to bring about the close or DoModal does not return.
            if (index >= steps.size()) return;
            // The box is the timer's context: a step never outlives it.
            QTimer::singleShot(20, &box, [steps, next, index] {
                // The next step is queued only after this one has returned, so a step that waits
                // in a nested question holds back those after it.
                steps[index]();
                (*next)(index + 1);
            });
        };
        (*next)(0);
        return box.DoModal();
    }
    // Answers the cancel question, when it comes, with `answer`.
    static void AnswerQuestion(int answer) {
        // Has to be called before the click that raises the question: that click blocks until the
        // answer comes, and this timer fires inside the question's own loop.
        QTimer::singleShot(20, [answer] {
            ASSERT_NE(uitoolkit::CMessageWindow::Open(), nullptr);
            gui::PostMessage(uitoolkit::CMessageWindow::Open(), platform::WM_COMMAND, static_cast<gui::WPARAM>(answer), 0);
        });
    }
    std::string BackupRoot() const { return program.Dir() + "backup/"; }

    testsupport::ProgramFolder program;
    RecordingPage page;
};

TEST_F(ApkMsgBoxTest, EachModeAsksItsQuestion) {
    struct Case {
        int mode;
        // Only the end of the question is listed: the folder goes in front of it, and a batch
        // install has no folder.
        const char* question_end;
        const char* start;
        bool change_button;
        const char* done;
    } cases[] = {
        {CApkMsgBox::kBackup, "    目录，是否继续？", "备份", true, "应用备份操作已经成功完成"},
        {CApkMsgBox::kRestore, "    目录，是否继续？", "还原", true, "应用还原操作已经成功完成"},
        {CApkMsgBox::kBatchInstall, "是否继续？", "安装", false, "应用安装操作已经成功完成"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        // The spaces around the key are there to be trimmed, as deviceKey shows next.
        CApkMsgBox box(c.mode, &page, "  SimTab 7  ");
        box.Initialise();
        EXPECT_EQ(box.deviceKey, "SimTab 7");
        const std::string folder = c.mode == CApkMsgBox::kBatchInstall ? "" : BackupRoot() + "SimTab 7/";
        EXPECT_EQ(box.backupFolder, folder);
        EXPECT_EQ(box.QuestionText(), folder + c.question_end);
        EXPECT_EQ(box.StartButton().text, c.start);
        EXPECT_EQ(box.ChangeButton().visible, c.change_button);
        EXPECT_EQ(box.CancelButton().text, "取消");
        box.ReportDone();
        EXPECT_EQ(box.ProgressText(), c.done);
        EXPECT_EQ(box.CancelButton().text, "确定");
    }
    // The empty entry was filled, written back, and the folder made.
    EXPECT_TRUE(std::filesystem::is_directory(BackupRoot() + "SimTab 7"));
    // Backup and restore share this entry, named by the tablet's key; it holds the folder with its
    // closing slash.
    EXPECT_EQ(platform::GetPrivateProfileString("backup", "SimTab 7", "", 512, common::App().IniPath), BackupRoot() + "SimTab 7/");
}

TEST_F(ApkMsgBoxTest, ClosingBeforeTheStartAsksNothing) {
    CApkMsgBox box(CApkMsgBox::kRestore, &page, "tab");
    const int code = Run(box, {[&] { Click(box, box.CancelButton()); }});
    EXPECT_EQ(code, uitoolkit::IDCANCEL);
    // Restore is mode 1. No start message precedes the cancel, as the operation never began.
    EXPECT_EQ(page.received, (std::vector<std::pair<std::uint32_t, int>>{{pagebase::kMsgOperationCancel, 1}}));
    EXPECT_EQ(uitoolkit::CMessageWindow::Open(), nullptr);
}

// Started, the worker's reports arrive through the window thread; a cancel asks first and
// a "no" keeps the operation going.
TEST_F(ApkMsgBoxTest, RunningWithReportsAndACancelThatIsDeclined) {
    CApkMsgBox box(CApkMsgBox::kBackup, &page, "tab");
    // Declared outside the steps, since one step makes it, later ones use it and it is used again
    // after the box has closed.
    CApkMsgBox::Reporter reporter;
    std::vector<std::string> texts;
    const int code = Run(box, {
        [&] { Click(box, box.StartButton()); },
        [&] {
            EXPECT_EQ(box.CurrentView(), CApkMsgBox::View::Running);
            EXPECT_EQ(box.StartButton().state, uitoolkit::kDisabled);
            reporter = box.MakeReporter();
            // Joined at once, so the report is on its way when this step ends and the next step,
            // 20 ms later, finds it shown.
            std::thread([reporter] { reporter.Progress(7, 3, "com.example.demo.apk"); }).join();
        },
        [&] {
            texts.push_back(box.ProgressText());
            EXPECT_EQ(box.Total(), 7u);
            EXPECT_EQ(box.Done(), 3u);
            AnswerQuestion(uitoolkit::IDCANCEL);
            Click(box, box.CancelButton());  // returns once the question is answered
            EXPECT_EQ(box.CurrentView(), CApkMsgBox::View::Running);
        },
        [&] { std::thread([reporter] { reporter.Done(); }).join(); },
        [&] {
            texts.push_back(box.ProgressText());
            EXPECT_EQ(box.CurrentView(), CApkMsgBox::View::Finished);
            Click(box, box.CancelButton());  // "确定": no question once finished
        },
    });
    EXPECT_EQ(code, uitoolkit::IDCANCEL);
    EXPECT_EQ(texts, (std::vector<std::string>{"正在备份  com.example.demo.apk", "应用备份操作已经成功完成"}));
    // The declined cancel told the page nothing: the one cancel message comes from closing the
    // finished box.
    EXPECT_EQ(page.received, (std::vector<std::pair<std::uint32_t, int>>{{pagebase::kMsgOperationStart, 0}, {pagebase::kMsgOperationCancel, 0}}));

    // The box is gone: a late report from the worker reaches nothing.
    std::thread([reporter] { reporter.Failed(); }).join();
    testsupport::ProcessUntil([] { return false; }, 50);
    // Still the two messages from before; a failure that arrived would have added a cancel, as the
    // next test shows.
    EXPECT_EQ(page.received.size(), 2u);
}

TEST_F(ApkMsgBoxTest, AFailureTellsTheOwnerAndACancelAcceptedCloses) {
    {
        CApkMsgBox box(CApkMsgBox::kBatchInstall, &page, "tab");
        Run(box, {[&] { Click(box, box.StartButton()); },
                  [&] { std::thread([reporter = box.MakeReporter()] { reporter.Failed(); }).join(); },
                  [&] {
                      EXPECT_TRUE(box.FailureShown());
                      EXPECT_EQ(box.CancelButton().text, "确定");
                      Click(box, box.CancelButton());
                  }});
        // Batch install is mode 2. The failure itself sends the first cancel, and closing the box
        // sends the second.
        EXPECT_EQ(page.received, (std::vector<std::pair<std::uint32_t, int>>{
                                     {pagebase::kMsgOperationStart, 2}, {pagebase::kMsgOperationCancel, 2}, {pagebase::kMsgOperationCancel, 2}}));
    }
    page.received.clear();
    CApkMsgBox box(CApkMsgBox::kRestore, &page, "tab");
    const int code = Run(box, {[&] { Click(box, box.StartButton()); },
                               [&] {
                                   AnswerQuestion(uitoolkit::IDOK);
                                   box.close();  // the desktop's close asks as the cancel button does
                               }});
    EXPECT_EQ(code, uitoolkit::IDCANCEL);
    // One cancel message, although the question came in between: accepting it both tells the page
    // and closes the box.
    EXPECT_EQ(page.received, (std::vector<std::pair<std::uint32_t, int>>{{pagebase::kMsgOperationStart, 1}, {pagebase::kMsgOperationCancel, 1}}));
}

TEST_F(ApkMsgBoxTest, ChangingTheFolder) {
    testsupport::RecordingDialogs dialogs;
    const std::string elsewhere = program.Dir() + "elsewhere";
    struct Case {
        int mode;
        std::string chosen, folder;
    } cases[] = {
        {CApkMsgBox::kBackup, elsewhere, elsewhere + "/tab/"},
        {CApkMsgBox::kBackup, elsewhere + "/tab", elsewhere + "/tab/"},  // ends in the key already
        {CApkMsgBox::kBackup, elsewhere + "/tab/", elsewhere + "/tab/"},
        {CApkMsgBox::kRestore, elsewhere + "/old", elsewhere + "/old/"},
    };
    // A backup appends the tablet's key unless the chosen path ends in it already: with key "tab",
    // "elsewhere" and "elsewhere/tab" both give "elsewhere/tab/". A restore takes the choice as it
    // is, so "elsewhere/old" just gains its slash.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen);
        CApkMsgBox box(c.mode, &page, "tab");
        // Queued before the click, because the folder dialog takes its answer while the click is
        // being handled.
        dialogs.answers.push_back({c.chosen});
        Run(box, {[&] { Click(box, box.ChangeButton()); }, [&] { Click(box, box.CancelButton()); }});
        EXPECT_EQ(dialogs.calls.back(), "folder 请选择下载文件的路径");
        EXPECT_EQ(box.backupFolder, c.folder);
        EXPECT_EQ(box.QuestionText(), c.folder + "    目录，是否继续？");
        EXPECT_TRUE(std::filesystem::is_directory(c.folder));
        // The choice is saved under the tablet's key, even though the operation itself is then
        // cancelled.
        EXPECT_EQ(platform::GetPrivateProfileString("backup", "tab", "", 512, common::App().IniPath), c.folder);
    }
}

// Keys come from the tablet: none leads out of the backup folder or breaks the settings file.
TEST_F(ApkMsgBoxTest, HostileKeysStayInTheBackupFolder) {
    // Separators, a parent folder, a line break with a section header, and nothing at all: each
    // key must still give a usable folder.
    for (const char* key : {"../../etc", "a/b", "x]\n[evil]=y", "..", "", "/"}) {
        SCOPED_TRACE(key);
        CApkMsgBox box(CApkMsgBox::kBackup, &page, key);
        box.Initialise();
        const std::filesystem::path folder(box.backupFolder);
        // The path ends in a slash, so the first parent_path drops just the slash and the second
        // drops the key's folder: "backup/name/" gives "backup/name", then "backup". The folder
        // must therefore lie exactly one level below the root.
        EXPECT_EQ(folder.parent_path().parent_path().string() + "/", BackupRoot());
        EXPECT_TRUE(std::filesystem::is_directory(folder));
        EXPECT_EQ(folder.filename(), "");  // ends in '/'
    }
    // The third key carries a line break and a section header; the default coming back shows that
    // the lookup under that section finds nothing.
    EXPECT_EQ(platform::GetPrivateProfileString("evil", "", "none", 512, common::App().IniPath), "none");
}

}  // namespace
