/*
 * Checks the desktop helpers against real Qt widgets: window states and flags, file dialogs,
 * filter strings, the tray icon and Qt's own translated texts. Dialogs never open here, because a
 * recording object answers for them and notes each call. The tray test accepts a desktop with or
 * without a tray. Widgets need a Qt application to exist before these tests run, and an installed
 * catalogue changes what later lookups in the same process return.
 */
#include "platform/gui/Desktop.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <QCoreApplication>
#include <QSystemTrayIcon>

#include "common/StringTable.h"
#include "platform/gui/QtTranslations.h"
#include "platform/gui/Window.h"
#include "tests/support/RecordingDialogs.h"

namespace {

// The steps share one window and build on each other: Restore needs the maximised state, and the
// flag changes need a window that is already shown.
TEST(DesktopTest, ShowCommandsAndWindowKinds) {
    gui::Window window;
    gui::ShowWindow(&window, gui::ShowCommand::Show);
    EXPECT_TRUE(window.isVisible());
    gui::ShowWindow(&window, gui::ShowCommand::Maximise);
    EXPECT_TRUE(gui::IsMaximised(&window));
    gui::ShowWindow(&window, gui::ShowCommand::Restore);
    EXPECT_FALSE(gui::IsMaximised(&window));
    gui::SetTopMost(&window, true);
    EXPECT_TRUE(window.windowFlags() & Qt::WindowStaysOnTopHint);
    // Qt hides a widget when its window flags are changed, so staying visible means that
    // SetTopMost showed it again.
    EXPECT_TRUE(window.isVisible());
    gui::SetToolWindow(&window);
    // Qt::Tool is several bits, some shared with Qt::Dialog and Qt::Popup, so the whole mask is
    // compared; a non-zero test would also pass for a dialog.
    EXPECT_EQ(window.windowFlags() & Qt::Tool, Qt::Tool);
    gui::ShowWindow(&window, gui::ShowCommand::Hide);
    EXPECT_FALSE(window.isVisible());
}

// Windows ask the desktop through the seam: what a test puts in answers, in order, and an
// empty answer is a cancel; the seam it replaced comes back when it goes.
TEST(DesktopTest, TheDialogSeamAnswersAndRecords) {
    testsupport::RecordingDialogs dialogs;
    // One answer for each of the five choosers below, in call order; the empty third one serves
    // the cancelled ChooseFile. OpenWithDesktop uses none.
    dialogs.answers = {{"/home/u/a.apk"}, {"/home/u/a.apk", "/home/u/b.apk"}, {}, {"/home/u/backup"}, {"/home/u/x.img"}};
    EXPECT_EQ(gui::ChooseFile(nullptr, "安装", "*.apk"), "/home/u/a.apk");
    EXPECT_EQ(gui::ChooseFiles(nullptr, "批量安装", "*.apk"), (std::vector<std::string>{"/home/u/a.apk", "/home/u/b.apk"}));
    EXPECT_EQ(gui::ChooseFile(nullptr, "cancelled", "*.apk"), "");
    EXPECT_EQ(gui::ChooseFolder(nullptr, "备份", "/home/u"), "/home/u/backup");
    EXPECT_EQ(gui::ChooseSaveFile(nullptr, "保存", "*.img", "/home/u/rom.img"), "/home/u/x.img");
    EXPECT_TRUE(gui::OpenWithDesktop("/home/u/backup"));
    EXPECT_EQ(dialogs.calls, (std::vector<std::string>{"file 安装", "files 批量安装", "file cancelled", "folder 备份",
                                                       "save 保存 /home/u/rom.img", "open /home/u/backup"}));
    {
        testsupport::RecordingDialogs inner;
        gui::OpenWithDesktop("https://example.org/");
        EXPECT_EQ(inner.calls.size(), 1u);
    }
    gui::OpenWithDesktop("https://example.org/again");
    EXPECT_EQ(dialogs.calls.back(), "open https://example.org/again");
}

// A label that already ends in its patterns is kept as it is, while a bare one gets them appended,
// with semicolons turned into spaces: "Images|*.img;*.bin" becomes "Images (*.img *.bin)". Text
// without a bar passes through unchanged.
TEST(DesktopTest, FileFiltersInQtForm) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"Image Files (*.img)|*.img||", "Image Files (*.img)"},
        {"APK Files(*.apk)|*.apk||", "APK Files(*.apk)"},
        {"Images|*.img;*.bin|All|*||", "Images (*.img *.bin);;All (*)"},
        {"Qt Form (*.x)", "Qt Form (*.x)"},
        {"", ""},
    };
    for (const auto& [filter, qt] : cases) EXPECT_EQ(gui::QtFileFilter(filter), qt) << filter;
}

TEST(DesktopTest, TheTrayIconDegradesQuietlyWithoutATray) {
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::green);
    int clicks = 0;
    gui::TrayIcon tray(icon, "Ruroz平板助手 V02.03.00", [&] { ++clicks; });
    // Compared with what Qt reports, so the test holds on a headless machine too.
    EXPECT_EQ(tray.Shown(), QSystemTrayIcon::isSystemTrayAvailable());
    tray.SetTip("changed");
    EXPECT_EQ(clicks, 0);
}

// Qt's file dialog and standard buttons speak the suite's language once its catalogue is in;
// a language Qt has none for leaves them English.
TEST(QtTranslationsTest, QtsOwnTextsSpeakTheSuitesLanguage) {
    // The unknown language has to come first: once a catalogue is installed, the English text
    // could no longer show that the failed call changed nothing.
    EXPECT_FALSE(gui::InstallQtTranslations("xx_YY"));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:"), "Look in:");
    ASSERT_TRUE(gui::InstallQtTranslations(common::kTextLanguage));
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "Look in:").toStdString(), "查找范围：");
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "Cancel").toStdString(), "取消");
}

}  // namespace
