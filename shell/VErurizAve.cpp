#include "shell/VErurizAve.h"

#include <QCursor>
#include <QIcon>
#include <QMenu>

#include "common/AppValues.h"
#include "common/StringTable.h"
#include "devicelink/ADBSocketMan.h"
#include "devicelink/AdbPresence.h"
#include "pagebase/AppMessages.h"
#include "platform/Diagnostics.h"
#include "platform/ProfileFile.h"
#include "process/Redirector.h"
#include "shell/InstanceEndpoint.h"
#include "shell/SingleInstance.h"
#include "uitoolkit/AboutDialog.h"
#include "uitoolkit/PopupWindows.h"
#include "uitoolkit/SettingDialog.h"
#include "uitoolkit/SkinImages.h"
#include "usage/Statistics.h"

namespace shell {
namespace {

using uitoolkit::kDisabled;
using uitoolkit::kHover;
using uitoolkit::kNormal;
using uitoolkit::kPressed;
using uitoolkit::kSelected;

enum Picture { kClosePicture = 108, kBackgroundPicture = 122, kMinimisePicture = 124, kNavigationIcons = 128,
               kNavigationBackground = 129, kMenuPicture = 133, kStatusIconPicture = 135, kProgramIconPicture = 300 };
constexpr std::uint32_t kBackgroundKey = 0x191919;
constexpr gui::COLORREF kLightText = gui::RGB(0xDF, 0xDF, 0xDF);
constexpr gui::COLORREF kStatusColour = gui::RGB(0x55, 0x55, 0x55);
constexpr gui::COLORREF kUpdateLinkColour = gui::RGB(0x66, 0x66, 0x66);
constexpr int kUpdateLinkRight = 1005;
constexpr int kStatusLineTop = 677;
constexpr int kPageLeft = 1, kPageTop = 87, kPageRight = 1019, kPageBottom = 669;
constexpr int kStringTitle = 102, kStringUpdateLink = 114, kStringNoDevice = 141, kAboutTitle = 456, kSettingsTitle = 110,
              kStringHelpMenu = 232, kStringNoBrowser = 460, kStringConnecting = 217, kStringConnected = 218;
constexpr int kNavigationCaptions[7] = {103, 104, 105, 106, 107, 108, 109};
constexpr const char* kHelpAddress = "https://ruroz.example/help";
// Private messages of this window (sent from its own helper threads).
using pagebase::kMsgBringForward;
constexpr std::uint32_t WM_DEVICECHANGE = 0x0219;

// Null until OnInitDialog has begun and again after the window is destroyed, so callers of
// Instance() must expect null.
VErurizAve*& MainWindow() {
    static VErurizAve* window = nullptr;
    return window;
}

}  // namespace

VErurizAve* VErurizAve::Instance() { return MainWindow(); }

VErurizAve::VErurizAve(CHomeWnd::Timing home_timing, pagebase::PageMaker make_page, pagebase::MessageHook hook)
    : home_timing_(home_timing), make_page_(std::move(make_page)), hook_(std::move(hook)) {
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
}

VErurizAve::~VErurizAve() {
    // Nothing may reach the window once it starts going away: other programs first (their
    // requests only post, so closing the endpoint never waits for this thread), then the
    // pages stop their workers (which may still talk to this window) before anything of it
    // is gone.
    endpoint_.reset();
    // The watcher's callback locks changes_lock_ and posts to this window, so it has to stop while
    // both still exist.
    watcher_.reset();
    for (auto*& page : pages_) {
        delete page;
        // Cleared slots let later lookups through VisiblePage or AppPage find null instead of a
        // deleted page.
        page = nullptr;
    }
    update_check_.reset();
    tray_.reset();
    // The comparison keeps this destructor from clearing the entry of another window that has
    // registered itself since.
    if (MainWindow() == this) MainWindow() = nullptr;
}

void VErurizAve::OnInitDialog() {
    CDaviraBaseDialog::OnInitDialog();
    MainWindow() = this;
    // The store pages first: they load while the rest is made.
    for (const int index : {1, 2}) MakePage(index);
    fonts_ = pagebase::MakeMainFonts();
    uitoolkit::SetSharedTextFont(fonts_.font[0]);
    uitoolkit::SetSharedLargeFont(fonts_.font[2]);

    QImage picture;
    uitoolkit::LoadPngResource(picture, kBackgroundPicture, true);
    background_ = uitoolkit::StretchThreePart(picture, kWidth);
    uitoolkit::LoadPngResource(navigation_icons_, kNavigationIcons, true);
    uitoolkit::LoadPngResource(navigation_background_, kNavigationBackground, true);
    uitoolkit::LoadPngResource(status_icon_, kStatusIconPicture, true);
    QImage icon;
    uitoolkit::LoadPngResource(icon, kProgramIconPicture, true);
    setWindowIcon(QIcon(QPixmap::fromImage(icon)));
    status_text_ = connection_text_ = common::LoadString(kStringNoDevice);
    PlaceItems();
    setFixedSize(background_.size());
    setMask(uitoolkit::RegionFromBitmap(kBackgroundKey, background_));

    MakePage(0);
    SetTimer(kHiddenPagesTimer, kHiddenPagesFallbackMs);
    setWindowTitle(QString::fromStdString(common::App().ProductCaption));

    watcher_ = platform::UsbInterfaceWatcher::Start([this](bool arrived, const std::string& name) {
        {
            std::lock_guard guard(changes_lock_);
            changes_.emplace_back(arrived, name);
        }
        gui::PostMessage(this, WM_DEVICECHANGE, 0, 0);
    });
    update_check_ = std::make_unique<AutomaticUpdateCheck>(refresher_);
    tray_ = std::make_unique<gui::TrayIcon>(navigation_icons_.copy(0, 0, 32, 32), common::App().ProductCaption.substr(0, 127),
                                            [this] { gui::PostMessage(this, pagebase::kMsgTrayIcon, 0, 0); });
    InstanceCallbacks callbacks;
    callbacks.bring_forward = [this] { gui::PostMessage(this, kMsgBringForward, 0, 0); };
    callbacks.firmware_path_handed_over = [this] { gui::PostMessage(this, common::kMsgFirmwarePath, 0, 0); };
    callbacks.close_requested = [this] { gui::PostMessage(this, platform::WM_COMMAND, kOkCommand, 0); };
    endpoint_ = OpenInstanceEndpoint(std::move(callbacks));
    usage::SendStatEvent("StartDavira");
}

pagebase::CNaviDialog* VErurizAve::CreatePage(int index) {
    if (index == 0) return new CHomeWnd(this, home_timing_);
    if (make_page_)
        if (pagebase::CNaviDialog* page = make_page_(index, this)) return page;
    return new pagebase::CNaviDialog(this);
}

void VErurizAve::MakePage(int index) {
    auto& slot = pages_[static_cast<std::size_t>(index)];
    if (slot) return;
    pagebase::CNaviDialog* page = CreatePage(index);
    page->setGeometry(kPageLeft, kPageTop, kPageRight - kPageLeft, kPageBottom - kPageTop);
    page->Initialise();
    page->setVisible(index == 0);
    slot = page;
}

void VErurizAve::MakeHiddenPages() {
    KillTimer(kHiddenPagesTimer);
    for (int index = 0; index < pagebase::kPageCount; ++index) MakePage(index);
}

bool VErurizAve::HiddenPagesMade() const {
    return std::all_of(pages_.begin(), pages_.end(), [](const pagebase::CNaviDialog* page) { return page != nullptr; });
}

pagebase::CNaviDialog* VErurizAve::Page(int index) {
    if (index < 0 || index >= pagebase::kPageCount) return nullptr;
    MakePage(index);
    return pages_[static_cast<std::size_t>(index)];
}

pagebase::CAppInventoryPage* VErurizAve::AppPage() { return dynamic_cast<pagebase::CAppInventoryPage*>(Page(pagebase::kAppsPageIndex)); }

void VErurizAve::PlaceItems() {
    const auto load = [this](uitoolkit::CDaviraImageItem& item, int picture) {
        uitoolkit::LoadPngResource(item.image, picture, true);
        item.owner = this;
    };
    load(closeButton_, kClosePicture);
    load(minimiseButton_, kMinimisePicture);
    load(menuButton_, kMenuPicture);
    uitoolkit::PlaceImageItem(closeButton_, 0, kWidth - 1, std::nullopt, pagebase::kCmdClose);
    uitoolkit::PlaceImageItem(minimiseButton_, 0, closeButton_.rect.left, std::nullopt, pagebase::kCmdMinimise);
    uitoolkit::PlaceImageItem(menuButton_, 0, minimiseButton_.rect.left, std::nullopt, pagebase::kCmdMenu);
    for (auto* item : {&closeButton_, &minimiseButton_, &menuButton_}) imageItems.push_back(item);

    for (int i = 0; i < pagebase::kPageCount; ++i) {
        auto& item = navigation_[static_cast<std::size_t>(i)];
        item.owner = this;
        item.commandId = pagebase::kCmdFirstPage + i;
        item.text = common::LoadString(kNavigationCaptions[i]);
        item.rect = {kNavigationLeft + i * kNavigationItemWidth, kNavigationTop,
                     kNavigationLeft + (i + 1) * kNavigationItemWidth, kNavigationBottom};
        item.frameFollowsState = false;
        item.state = i == 0 ? kSelected : kNormal;
        groupItems.push_back(&item);
    }

    updateLink_.owner = this;
    updateLink_.text = common::App().ProductCaption + common::LoadString(kStringUpdateLink);
    updateLink_.textColour = kUpdateLinkColour;
    uitoolkit::PlaceTextItem(updateLink_, kStatusLineTop - 2, this, 0, fonts_.font[0], pagebase::kCmdCheckUpdate);
    const int width = updateLink_.rect.Width();
    updateLink_.rect.left = kUpdateLinkRight - width;
    updateLink_.rect.right = kUpdateLinkRight;
    textItems.push_back(&updateLink_);
}

int VErurizAve::VisiblePage() const {
    for (int i = 0; i < pagebase::kPageCount; ++i)
        if (pages_[static_cast<std::size_t>(i)] && !pages_[static_cast<std::size_t>(i)]->isHidden()) return i;
    return -1;
}

void VErurizAve::Navigate(int command) {
    const int index = command - pagebase::kCmdFirstPage;
    if (index < 0 || index >= pagebase::kPageCount) return;
    MakePage(index);
    for (int i = 0; i < pagebase::kPageCount; ++i) {
        auto& item = navigation_[static_cast<std::size_t>(i)];
        uitoolkit::SetItemState(i == index ? kSelected : kNormal, item);
        if (auto* page = pages_[static_cast<std::size_t>(i)]) page->setVisible(i == index);
    }
    pages_[static_cast<std::size_t>(index)]->setFocus();
    pages_[static_cast<std::size_t>(index)]->EntryChosen();
}

void VErurizAve::CloseFlow() {
    bool pending = false;
    for (const pagebase::CNaviDialog* page : pages_) pending = pending || (page && page->HasPendingWork());
    if (pending && uitoolkit::CMessageWindow(common::LoadString(230), this, common::LoadString(229), true).DoModal() !=
                       uitoolkit::IDOK)
        return;
    process::ShuttingDown = true;
    if (devicelink::CompanionChannel) devicelink::CompanionChannel->Cancel();
    // A box that runs a task (a batch install's) ends with the window; the pages then stop
    // their work as they go, each within its bound, and report nothing more.
    EndModalLoopsInside(uitoolkit::IDCANCEL);
    EndDialog(1);
}

void VErurizAve::RunMenu(std::initializer_list<MenuEntry> entries, QPoint at) {
    QMenu menu(this);
    for (const MenuEntry& entry : entries) {
        if (entry.text == 0) {
            menu.addSeparator();
            continue;
        }
        QAction* action = menu.addAction(QString::fromUtf8(common::LoadString(entry.text)));
        action->setEnabled(entry.enabled);
        QObject::connect(action, &QAction::triggered, [this, id = entry.command] {
            gui::PostMessage(this, platform::WM_COMMAND, static_cast<gui::WPARAM>(id), 0);
        });
    }
    menu.exec(at);
}

void VErurizAve::RunSettings() {
    uitoolkit::CSettingDialog box(this);
    box.SetTitle(common::LoadString(kSettingsTitle));
    box.DoModal();
    if (box.folderChanged && Page(pagebase::kDownloadsPageIndex)) gui::SendMessage(Page(pagebase::kDownloadsPageIndex), pagebase::kMsgDownloadFolderChanged, 0, 0);
}

void VErurizAve::RunAbout() {
    uitoolkit::CAboutDialogEx box(this);
    box.SetTitle(common::LoadString(kAboutTitle));
    box.DoModal();
}

void VErurizAve::ShowPopupMenu() {
    RunMenu({{pagebase::kCmdSettings, 110}, {pagebase::kCmdCheckUpdateMenu, 130}, {pagebase::kCmdAbout, 129}, {pagebase::kCmdHelp, 232}, {pagebase::kCmdToTray, 111}},
            QCursor::pos() + QPoint(-8, 10));
}

// The window's own menu (on a right click in the title band): close, settings, update check,
// minimise (or restore) and to the notification area, about.
void VErurizAve::ShowSystemMenu(QPoint at) {
    constexpr int kStringRestore = 183, kStringMinimise = 208;
    RunMenu({{pagebase::kCmdClose, 112, CloseAllowed()},
             {pagebase::kCmdSettings, 110},
             {pagebase::kCmdCheckUpdateMenu, 130},
             {pagebase::kCmdMinimise, isMinimized() ? kStringRestore : kStringMinimise},
             {pagebase::kCmdToTray, 111, isVisible()},
             {0, 0},
             {pagebase::kCmdAbout, 101}},
            at);
}

void VErurizAve::HandleDeviceChanges() {
    std::deque<std::pair<bool, std::string>> changes;
    {
        std::lock_guard guard(changes_lock_);
        changes.swap(changes_);
    }
    for (const auto& [arrived, name] : changes) {
        if (arrived) {
            if (const auto vendor = devicelink::VendorIdFromDeviceName(name)) devicelink::RegisterAdbVendorId(*vendor);
            gui::SendMessage(Page(0), pagebase::kMsgInterfaceChange, 1, reinterpret_cast<gui::LPARAM>(&name));
        } else {
            gui::SendMessage(Page(0), pagebase::kMsgInterfaceChange, 0, 0);
        }
    }
}

// The updater asks us to go, at once; during a flash (closing disabled) only once it ends.
void VErurizAve::CloseForUpdater() {
    // Unlike CloseFlow, this asks nothing about pending work. A request that cannot be met now is
    // remembered in updater_close_held_, and the kMsgCloseAllowed handler ends the window once
    // closing is enabled again.
    if (closeButton_.state != kDisabled) {
        EndDialog(1);
        return;
    }
    updater_close_held_ = true;
    platform::OutputDebugString("The updater's close request waits for the flash to end\n");
}

void VErurizAve::BringForward() {
    // Tested first so that a window hidden while maximised comes back maximised instead of at its
    // normal size.
    if (isMaximized())
        gui::ShowWindow(this, gui::ShowCommand::Maximise);
    else if (isMinimized() || isHidden())
        gui::ShowWindow(this, gui::ShowCommand::Restore);
    else
        gui::ShowWindow(this, gui::ShowCommand::Show);
    gui::BringToFront(this);
}

gui::LRESULT VErurizAve::WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) {
    if (hook_)
        if (const auto handled = hook_(*this, message, wparam, lparam)) return *handled;
    const int x = platform::XFromLParam(lparam), y = platform::YFromLParam(lparam);
    switch (message) {
        case platform::WM_MOUSEMOVE:
            TrackImageItems(kHover, x, y);
            TrackTextItems(kHover, x, y);
            TrackGroupItems(kHover, false, x, y);
            return 0;
        case platform::WM_LBUTTONDOWN: {
            const bool hit = TrackImageItems(kPressed, x, y) | TrackGroupItems(kGroupPress, false, x, y);
            TrackTextItems(kPressed, x, y);
            if (!hit && y < kNavigationBottom) StartCaptionDrag();
            return 0;
        }
        case platform::WM_CLOSE:
            // The desktop's close (Alt+F4, the taskbar) is the close button's.
            if (CloseAllowed()) CloseFlow();
            return 0;
        case platform::WM_COMMAND: {
            const int command = static_cast<int>(wparam);
            if (command >= pagebase::kCmdFirstPage && command < pagebase::kCmdFirstPage + pagebase::kPageCount) Navigate(command);
            else if (command == pagebase::kCmdClose) CloseFlow();
            else if (command == 1) CloseForUpdater();
            else if (command == pagebase::kCmdMinimise)
                gui::ShowWindow(this, isMinimized() ? gui::ShowCommand::Restore : gui::ShowCommand::Minimise);
            else if (command == pagebase::kCmdMenu) ShowPopupMenu();
            else if (command == pagebase::kCmdCheckUpdate || command == pagebase::kCmdCheckUpdateMenu) CheckForUpdateNow(refresher_);
            else if (command == pagebase::kCmdToTray)
                // Without a notification area nothing could bring a hidden window back.
                gui::ShowWindow(this, tray_ && tray_->Shown() ? gui::ShowCommand::Hide : gui::ShowCommand::Minimise);
            else if (command == pagebase::kCmdHelp && !gui::OpenWithDesktop(kHelpAddress))
                uitoolkit::CMessageWindow(common::LoadString(kStringHelpMenu), this, common::LoadString(kStringNoBrowser, kHelpAddress), false).DoModal();
            else if (command == pagebase::kCmdSettings) RunSettings();
            else if (command == pagebase::kCmdAbout) RunAbout();
            return 0;
        }
        case pagebase::kMsgPageMouseMove:
            TrackImageItems(kHover, -1, -1);
            TrackTextItems(kHover, -1, -1);
            TrackGroupItems(kHover, false, -1, -1);
            return 0;
        case pagebase::kMsgStatusText: {
            // lparam: the number a text with "%d" names (a port).
            const int id = static_cast<int>(wparam);
            const std::string text = common::LoadString(id, std::to_string(lparam));
            if (text.empty()) return 0;
            // The connection's state stays; an operation's result shows for a while and then
            // gives way to it again, so an old failure never outlives the operations after it.
            const bool connection_state = id == kStringNoDevice || id == kStringConnecting || id == kStringConnected;
            if (connection_state) {
                connection_text_ = text;
                KillTimer(kStatusReturnTimer);
            } else {
                SetTimer(kStatusReturnTimer, kStatusReturnMs);
            }
            status_text_ = text;
            Invalidate();
            return 0;
        }
        case platform::WM_TIMER:
            if (wparam == kHiddenPagesTimer) {
                MakeHiddenPages();
                return 0;
            }
            if (wparam != kStatusReturnTimer) return CDaviraBaseDialog::WindowProc(message, wparam, lparam);
            KillTimer(kStatusReturnTimer);
            status_text_ = connection_text_;
            Invalidate();
            return 0;
        case pagebase::kMsgCloseAllowed:
            uitoolkit::SetItemState(wparam ? kNormal : kDisabled, closeButton_);
            if (wparam && updater_close_held_) EndDialog(1);
            return 0;
        case pagebase::kMsgTrayIcon:
            if (isHidden()) BringForward();
            return 0;
        case common::kMsgFirmwarePath:
            firmware_path_ = common::App().FirmwarePathArg.empty()
                                 ? platform::GetPrivateProfileString("firmware", "path", "", common::kFirmwarePathBufferChars, common::App().IniPath)
                                 : common::App().FirmwarePathArg;
            gui::SendMessage(Page(pagebase::kFirmwarePageIndex), common::kMsgFirmwarePath, 0, reinterpret_cast<gui::LPARAM>(&firmware_path_));
            return 0;
        case kMsgBringForward: BringForward(); return 0;
        case pagebase::kMsgStorePageLoaded:
            if (++store_loads_ == 2) MakeHiddenPages();
            return 0;
        case platform::WM_CONTEXTMENU:
            if (y < kNavigationTop) ShowSystemMenu(mapToGlobal(QPoint(x, y)));
            return 0;
        case pagebase::kMsgDeviceName: {
            const std::string mode = HomePage() ? HomePage()->Details().mode : std::string();
            device_name_ = mode.empty() ? "    " : mode;
            return reinterpret_cast<gui::LRESULT>(&device_name_);
        }
        case WM_DEVICECHANGE: HandleDeviceChanges(); return 0;
        case pagebase::kMsgFlashModeTablet:
            if (shell::CHomeWnd* home = HomePage()) home->ShowFlashingModeTablet(wparam != 0);
            return 0;
        case pagebase::kMsgInstalledListReady:
            if (pagebase::CAppInventoryPage* apps = AppPage()) {
                apps->RequestAppSimpleList();
                apps->RequestListReload(static_cast<int>(wparam));
            }
            return 0;
        case pagebase::kMsgDeviceGone:
            if (pagebase::CNaviDialog* tools = pages_[pagebase::kToolsPageIndex]) tools->DeviceLost();  // before the app page's part
            if (pagebase::CAppInventoryPage* apps = AppPage()) {
                apps->DropPendingInstall();
                apps->RequestListReload(0);  // empties both lists
            }
            return 0;
        default: return CDaviraBaseDialog::WindowProc(message, wparam, lparam);
    }
}

void VErurizAve::OnDraw(gui::Canvas& canvas) {
    canvas.AlphaBlend({0, 0, background_.width(), background_.height()}, background_,
                      {0, 0, background_.width(), background_.height()});
    for (const auto* item : {&closeButton_, &minimiseButton_, &menuButton_}) uitoolkit::DrawImageItem(canvas, *item);

    const int icon = navigation_icons_.height();
    const int half = navigation_background_.width() / 2;
    canvas.SetFont(fonts_.font[0]);
    canvas.SetTextColor(kLightText);
    for (int i = 0; i < pagebase::kPageCount; ++i) {
        const auto& item = navigation_[static_cast<std::size_t>(i)];
        if (item.state == kSelected || item.state == kHover)
            canvas.AlphaBlend(item.rect, navigation_background_,
                              {item.state == kSelected ? 0 : half, 0, item.state == kSelected ? half : 2 * half,
                               navigation_background_.height()});
        gui::RECT caption{0, 0, 0, 0};
        canvas.DrawText(item.text, caption, gui::DT_CALCRECT | gui::DT_SINGLELINE);
        const int pair = icon + 6 + caption.Width();
        const int left = item.rect.left + (item.rect.Width() - pair) / 2;
        const int top = item.rect.top + (item.rect.Height() - icon) / 2;
        canvas.AlphaBlend({left, top, left + icon, top + icon}, navigation_icons_, {i * icon, 0, (i + 1) * icon, icon});
        gui::RECT text{left + icon + 6, item.rect.top, item.rect.right, item.rect.bottom};
        canvas.DrawText(item.text, text, gui::DT_LEFT | gui::DT_VCENTER | gui::DT_SINGLELINE);
    }

    gui::RECT title{15, 10, 115, 30};
    canvas.SetTextColor(kLightText);
    canvas.DrawText(common::LoadString(kStringTitle), title, gui::DT_LEFT | gui::DT_VCENTER | gui::DT_SINGLELINE);

    const int icon_top = kStatusLineTop;
    canvas.AlphaBlend({24 - status_icon_.width(), icon_top, 24, icon_top + status_icon_.height()}, status_icon_,
                      {0, 0, status_icon_.width(), status_icon_.height()});
    gui::RECT status{30, icon_top - 2, 600, icon_top + status_icon_.height() + 2};
    canvas.SetTextColor(kStatusColour);
    canvas.DrawText(status_text_, status, gui::DT_LEFT | gui::DT_VCENTER | gui::DT_SINGLELINE);
    uitoolkit::DrawTextItem(canvas, updateLink_);
}

}  // namespace shell
