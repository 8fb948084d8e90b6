#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "common/AppValues.h"
#include "pagebase/AppMessages.h"
#include "platform/ProfileFile.h"
#include "shell/VErurizAve.h"
#include "store/DownloadManWnd.h"
#include "tests/support/PrivateRuntime.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RecordingDialogs.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "uitoolkit/AboutDialog.h"
#include "uitoolkit/SettingDialog.h"
#include "uitoolkit/SkinImages.h"

namespace {

namespace fs = std::filesystem;
using uitoolkit::CAboutDialogEx;
using uitoolkit::CSettingDialog;

QPoint CentreOf(const gui::RECT& rect) { return {(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2}; }

class SettingsAboutTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(uitoolkit::OpenSkinLibrary(SKIN_LIBRARY_PATH));
        common::App().ProductCaption = common::kProductCaption;
        // Message windows are written down and closed.
        QObject::connect(&closer, &QTimer::timeout, [this] {
            if (auto* open = uitoolkit::CMessageWindow::Open(); open && open->InModalLoop()) {
                messages.push_back(open->MessageText());
                gui::PostMessage(open, platform::WM_COMMAND, uitoolkit::IDOK, 0);
            }
        });
        closer.start(20);
    }
    void TearDown() override { uitoolkit::CloseSkinLibrary(); }

    std::string StoredFolder() const { return platform::GetPrivateProfileString("download", "path", "", 512, common::App().IniPath); }
    std::string DefaultFolder() const { return home.Path() + "/Documents/download/apk"; }

    // Runs the box; `steps` act on it while it is open, then its OK button is clicked.
    template <typename Box>
    int Run(Box& box, const std::function<void()>& steps) {
        QTimer::singleShot(0, [&] {
            steps();
            QTest::mouseClick(&box, Qt::LeftButton, {}, CentreOf(box.OkButton().rect));
        });
        return box.DoModal();
    }
    // Clicks "更改" and waits for the folder dialog and any message it led to.
    void ChangeFolder(CSettingDialog& box) {
        const std::size_t before = dialogs.calls.size();
        QTest::mouseClick(&box, Qt::LeftButton, {}, CentreOf(box.ChangeButton().rect));
        EXPECT_TRUE(testsupport::ProcessUntil([&] { return dialogs.calls.size() > before && !uitoolkit::CMessageWindow::Open(); }));
    }

    testsupport::PrivateRuntime runtime;
    testsupport::ProgramFolder program;
    testsupport::TempFolder home;
    testsupport::ScopedEnv env[2] = {{"HOME", home.Path()}, {"XDG_CONFIG_HOME", ""}};
    testsupport::RecordingDialogs dialogs;
    QTimer closer;
    std::vector<std::string> messages;
};

// The setting is checked when the box opens: without one, or naming what is not a folder, the
// default is written, shown and counts as a change; a folder is kept.
TEST_F(SettingsAboutTest, TheSettingIsCheckedWhenTheBoxOpens) {
    const std::string kept = program / "kept";
    fs::create_directories(kept);
    testsupport::WriteFile(program / "a-file", "x");
    const struct {
        const char* name;
        std::string stored;  // empty: no "download" section
        std::string shown;
        bool changed;
    } cases[] = {
        {"no section", "", DefaultFolder(), true},
        {"missing folder", program / "gone", DefaultFolder(), true},
        {"a file", program / "a-file", DefaultFolder(), true},
        {"a folder", kept, kept, false},
    };
    for (const auto& c : cases) {
        platform::WritePrivateProfileString("download", std::nullopt, std::nullopt, common::App().IniPath);
        if (!c.stored.empty()) platform::WritePrivateProfileString("download", "path", c.stored, common::App().IniPath);
        CSettingDialog box(nullptr);
        EXPECT_EQ(Run(box, [] {}), uitoolkit::IDOK) << c.name;
        EXPECT_EQ(box.FolderBox().text, c.shown) << c.name;
        EXPECT_EQ(StoredFolder(), c.shown) << c.name;
        EXPECT_EQ(box.folderChanged, c.changed) << c.name;
    }
}

// A long folder keeps both ends in its box (the end names the folder), and the whole path
// shows as the box's tooltip.
TEST_F(SettingsAboutTest, ALongFolderIsShortenedInTheMiddle) {
    const std::string deep = program / (std::string(60, 'a') + "/" + std::string(60, 'b') + "/下载");
    fs::create_directories(deep);
    platform::WritePrivateProfileString("download", "path", deep, common::App().IniPath);
    CSettingDialog box(nullptr);
    EXPECT_EQ(Run(box, [] {}), uitoolkit::IDOK);
    EXPECT_TRUE(box.FolderBox().format & gui::DT_PATH_ELLIPSIS);
    const gui::RECT& rect = box.FolderBox().rect;
    EXPECT_EQ(box.ToolTipAt((rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2), deep);
    EXPECT_EQ(box.ToolTipAt(rect.left - 1, rect.top), "");
}

// A new folder is stored and shown; cancelling, the folder already shown, or a folder the
// settings file cannot hold change nothing, the last with a message saying why.
TEST_F(SettingsAboutTest, ChangingTheFolder) {
    const std::string shown = program / "shown", other = program / "other";
    fs::create_directories(shown);
    fs::create_directories(other);
    const struct {
        const char* name;
        std::vector<std::string> answer;
        std::string stored;
        bool changed;
        const char* message;
    } cases[] = {
        {"cancelled", {}, shown, false, nullptr},
        {"the same folder", {shown + "/"}, shown, false, nullptr},
        {"a line break", {program / "two\nlines"}, shown, false, "文件夹名称中含有换行符，不能用作下载路径，请选择其他文件夹。"},
        {"too long", {"/" + std::string(520, 'a')}, shown, false, "文件夹路径太长（最多511个字符），请选择其他文件夹。"},
        {"a new folder", {other}, other, true, nullptr},
    };
    for (const auto& c : cases) {
        platform::WritePrivateProfileString("download", "path", shown, common::App().IniPath);
        messages.clear();
        dialogs.answers = {c.answer};
        CSettingDialog box(nullptr);
        Run(box, [&] { ChangeFolder(box); });
        EXPECT_EQ(dialogs.calls.back(), "folder 请选择下载文件的路径") << c.name;
        EXPECT_EQ(StoredFolder(), c.stored) << c.name;
        EXPECT_EQ(box.FolderBox().text, c.stored) << c.name;
        EXPECT_EQ(box.folderChanged, c.changed) << c.name;
        EXPECT_EQ(messages, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{}) << c.name;
    }
}

// The main window's settings command: the downloads page takes the new folder.
TEST_F(SettingsAboutTest, TheDownloadsPageTakesANewFolder) {
    const std::string chosen = program / "chosen";
    fs::create_directories(chosen);
    shell::CHomeWnd::Timing timing;
    timing.start_flow = false;
    shell::VErurizAve window(timing, [](int index, gui::Window* main) -> pagebase::CNaviDialog* {
        return index == pagebase::kDownloadsPageIndex ? new store::CDownloadManWnd(main) : nullptr;
    });
    window.Initialise();
    auto* page = static_cast<store::CDownloadManWnd*>(window.Page(pagebase::kDownloadsPageIndex));
    ASSERT_NE(page->DownloadDir(), chosen + "/");
    dialogs.answers = {{chosen}};
    QTimer driver;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (auto* box = dynamic_cast<CSettingDialog*>(widget); box && box->InModalLoop()) {
                driver.stop();
                ChangeFolder(*box);
                QTest::mouseClick(box, Qt::LeftButton, {}, CentreOf(box->OkButton().rect));
            }
    });
    driver.start(20);
    gui::SendMessage(&window, platform::WM_COMMAND, pagebase::kCmdSettings, 0);
    EXPECT_EQ(page->DownloadDir(), chosen + "/");
    EXPECT_EQ(StoredFolder(), chosen);
}

// The leftmost and rightmost columns in the rows of `rect` with a pixel darker than the box's
// light background, inside its frame.
std::pair<int, int> InkColumns(const QImage& image, const gui::RECT& rect) {
    constexpr int kFrame = 10;
    int left = image.width(), right = -1;
    for (int y = rect.top; y < rect.bottom; ++y)
        for (int x = kFrame; x < image.width() - kFrame; ++x)
            if (qGray(image.pixel(x, y)) < 160) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return {left, right};
}

// The device maker's name does nothing; the software maker's opens the site on the press;
// the product and makers lines are centred as drawn.
TEST_F(SettingsAboutTest, TheAboutBox) {
    CAboutDialogEx box(nullptr);
    box.SetTitle("关于Ruroz平板助手(&A)...");
    std::vector<std::string> afterDevicePress, afterSoftwarePress;
    QImage drawn;
    Run(box, [&] {
        drawn = box.grab().toImage();
        QTest::mousePress(&box, Qt::LeftButton, {}, CentreOf(box.MakersPart(0).rect));
        QCoreApplication::processEvents();
        afterDevicePress = dialogs.calls;
        QTest::mouseRelease(&box, Qt::LeftButton, {}, CentreOf(box.MakersPart(0).rect));
        QTest::mousePress(&box, Qt::LeftButton, {}, CentreOf(box.MakersPart(2).rect));
        QCoreApplication::processEvents();
        afterSoftwarePress = dialogs.calls;
        QTest::mouseRelease(&box, Qt::LeftButton, {}, CentreOf(box.MakersPart(2).rect));
    });
    EXPECT_EQ(afterDevicePress, std::vector<std::string>{});
    EXPECT_EQ(afterSoftwarePress, std::vector<std::string>{"open https://davira.example/"});
    for (const gui::RECT& line : {box.ProductLine().rect, box.MakersPart(0).rect}) {
        const auto [left, right] = InkColumns(drawn, line);
        ASSERT_LT(left, right);
        EXPECT_NEAR((left + right) / 2.0, uitoolkit::CPopupBoxDialog::kWidth / 2.0, 3.0) << left << ".." << right;
    }
    // The parts follow each other on one line.
    for (int index = 1; index < 4; ++index) EXPECT_EQ(box.MakersPart(index).rect.left, box.MakersPart(index - 1).rect.right);
}

}  // namespace
