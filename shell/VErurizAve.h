#pragma once

#include <array>
#include <initializer_list>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "pagebase/AppInventoryPage.h"
#include "pagebase/MainFonts.h"
#include "pagebase/NaviDialog.h"
#include "platform/UsbInterfaceWatcher.h"
#include "platform/WindowEndpoint.h"
#include "platform/gui/Desktop.h"
#include "shell/HomePage.h"
#include "shell/UpdateCheck.h"
#include "uitoolkit/DaviraBaseDialog.h"

namespace shell {

// RiderIruv's main window: title band with caption buttons, seven navigation entries, the
// page area, the status line and the update link; it owns the pages, relays their messages,
// shows the tray icon and receives the device changes.
class VErurizAve : public uitoolkit::CDaviraBaseDialog, public pagebase::MainWindowPages {
public:
    static constexpr int kWidth = 1020;
    static constexpr int kNavigationTop = 27;
    static constexpr int kNavigationBottom = 87;
    static constexpr int kNavigationItemWidth = 120;
    static constexpr int kNavigationLeft = 11;

    // home_timing: the connection flow's timing (tests shorten it); make_page: the pages
    // beyond the home page (plain pages where it gives none); hook: sees every message first.
    explicit VErurizAve(CHomeWnd::Timing home_timing = {}, pagebase::PageMaker make_page = {}, pagebase::MessageHook hook = {});
    ~VErurizAve() override;

    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override;

    const pagebase::MainFonts& Fonts() const { return fonts_; }
    pagebase::CNaviDialog* Page(int index) override;
    CHomeWnd* HomePage() const { return static_cast<CHomeWnd*>(pages_[0]); }
    pagebase::CAppInventoryPage* AppPage() override;
    // The pages out of sight at the start (apps, firmware, tools, downloads) are made once both
    // store pages have loaded (made earlier, they hold the window's thread while the second
    // loads), or after this long, or when one is asked for.
    static constexpr int kHiddenPagesFallbackMs = 3000;
    static constexpr gui::WPARAM kHiddenPagesTimer = 78;
    bool HiddenPagesMade() const;
    int VisiblePage() const override;
    gui::Window& Frame() override { return *this; }
    const std::string& StatusText() const { return status_text_; }
    // An operation's result stays in the status line this long, then the connection's state is
    // shown again (this timer's number).
    static constexpr int kStatusReturnMs = 8000;
    static constexpr gui::WPARAM kStatusReturnTimer = 77;
    const std::string& HandedOverFirmwarePath() const { return firmware_path_; }
    bool CloseAllowed() const { return closeButton_.state != uitoolkit::kDisabled; }

    // The process-wide main window, set when it initialises.
    static VErurizAve* Instance();

protected:
    void OnInitDialog() override;
    void OnDraw(gui::Canvas& canvas) override;
    // The page of a navigation entry (0 home ... 6 downloads), a child of this window.
    virtual pagebase::CNaviDialog* CreatePage(int index);

private:
    void PlaceItems();
    void MakePage(int index);
    void MakeHiddenPages();
    void Navigate(int command);
    void CloseFlow();
    struct MenuEntry {
        int command;
        int text;  // string number; 0: a separator
        bool enabled = true;
    };
    void RunMenu(std::initializer_list<MenuEntry> entries, QPoint at);
    void ShowPopupMenu();
    void RunSettings();
    void RunAbout();
    void ShowSystemMenu(QPoint at);
    void HandleDeviceChanges();
    void BringForward();
    void CloseForUpdater();

    CHomeWnd::Timing home_timing_;
    int store_loads_ = 0;  // loads of the store pages that have finished
    pagebase::PageMaker make_page_;
    pagebase::MessageHook hook_;
    pagebase::MainFonts fonts_;
    QImage background_;
    QImage navigation_icons_;
    QImage navigation_background_;
    QImage status_icon_;
    uitoolkit::CDaviraImageItem closeButton_, minimiseButton_, menuButton_;
    std::array<uitoolkit::CDaviraImageItem, 7> navigation_;
    uitoolkit::CDaviraTextItem updateLink_;
    std::string status_text_;
    std::string connection_text_;  // what the status line returns to after an operation's result
    std::string firmware_path_;
    bool updater_close_held_ = false;
    std::string device_name_;  // handed to the tools page (1134)
    std::array<pagebase::CNaviDialog*, 7> pages_{};

    std::unique_ptr<gui::TrayIcon> tray_;
    RefresherStarter refresher_;
    std::unique_ptr<AutomaticUpdateCheck> update_check_;
    std::unique_ptr<platform::WindowEndpoint> endpoint_;
    std::mutex changes_lock_;
    std::deque<std::pair<bool, std::string>> changes_;  // from the interface watcher
    std::unique_ptr<platform::UsbInterfaceWatcher> watcher_;
};

}  // namespace shell
