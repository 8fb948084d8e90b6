#include "platform/gui/Desktop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSystemTrayIcon>

#include "platform/gui/Window.h"

namespace {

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
    EXPECT_TRUE(window.isVisible());
    gui::SetToolWindow(&window);
    EXPECT_EQ(window.windowFlags() & Qt::Tool, Qt::Tool);
    gui::ShowWindow(&window, gui::ShowCommand::Hide);
    EXPECT_FALSE(window.isVisible());
}

TEST(DesktopTest, TheTrayIconDegradesQuietlyWithoutATray) {
    QImage icon(16, 16, QImage::Format_ARGB32);
    icon.fill(Qt::green);
    int clicks = 0;
    gui::TrayIcon tray(icon, "Ruroz平板助手 V02.03.00", [&] { ++clicks; });
    EXPECT_EQ(tray.Shown(), QSystemTrayIcon::isSystemTrayAvailable());
    tray.SetTip("changed");
    EXPECT_EQ(clicks, 0);
}

}  // namespace
