// Renders one of the suite's windows, in a chosen state, to a PNG without a display:
//   snapshot <program folder> <window> <out.png>
// Windows: main-window, main-connecting, main-unauthorized, main-no-permissions, main-other-adb-version, main-connected,
// main-connected-storage-unknown, usb-guide, message-one, message-two,
// message-long, message-disabled, toast, popup-box, install-running, install-succeeded,
// install-failed, box-confirming, box-running, box-done, box-failed, tree-list, tree-list-disabled,
// main-apps, main-apps-system, main-tools, main-downloads, main-game-centre (the sample store),
// files, files-transferring, files-conflict, files-name, main-error-page, main-firmware, main-firmware-flashing, main-firmware-failed, refresher-newer,
// refresher-current, refresher-could-not-check, refresher-waiting, refresher-downloading, refresher-complete,
// refresher-no-package, settings, settings-long-folder, about, notifier.
// Whatever a window writes (the backup folder) goes to a temporary data folder.
#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QTemporaryDir>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "apps/ApkInstallWnd.h"
#include "apps/ApkMsgBox.h"
#include "apps/OperationSummary.h"
#include "apps/AppsPage.h"
#include "common/AppValues.h"
#include "common/SizeFormat.h"
#include "common/StringTable.h"
#include "devicelink/AppListReply.h"
#include "files/TabletFilesWnd.h"
#include "firmware/FirmWareWnd.h"
#include "notifier/RezoRiveroDlg.h"
#include "pagebase/AppMessages.h"
#include "platform/ProfileFile.h"
#include "platform/gui/WebPageHost.h"
#include "programs/RiderIruv/MainWindowPages.h"
#include "shell/UsbDebugGuide.h"
#include "shell/VErurizAve.h"
#include "store/DownloadManWnd.h"
#include "store/StoreMessages.h"
#include "store/StorePage.h"
#include "tools/storeserver/SampleStore.h"
#include "uitoolkit/AboutDialog.h"
#include "uitoolkit/PopupWindows.h"
#include "uitoolkit/SettingDialog.h"
#include "uitoolkit/SkinImages.h"
#include "uitoolkit/TextInputWnd.h"
#include "uitoolkit/TreeListCtrl.h"
#include "updater/LanguagePlugin.h"
#include "updater/RefresherDlg.h"
#include "updater/RefresherMsg.h"
#include "updater/ScriptHost.h"

namespace {

using Maker = std::function<std::unique_ptr<gui::Window>()>;

// The main window with its home page showing one of its views (no connection flow runs).
std::unique_ptr<gui::Window> Main(int home_state, int cause_string = 0, bool internal_unknown = false) {
    shell::CHomeWnd::Timing timing;
    timing.start_flow = false;
    auto window = std::make_unique<shell::VErurizAve>(timing);
    window->Initialise();
    const devicelink::DeviceDetails details{"SimTab 7 Pro", "4.4.2", "3.4.39", "Ruroz", "02:00:00:4e:2d:01"};
    const devicelink::StorageFigures figures{13631488, 9437184, 31457280, 22020096, internal_unknown, false};
    window->HomePage()->PreviewState(home_state, details, figures, home_state == shell::CHomeWnd::kConnecting ? 209 : 141, cause_string);
    if (home_state == shell::CHomeWnd::kConnected) gui::SendMessage(window.get(), pagebase::kMsgStatusText, 218, 0);
    return window;
}

// The main window without its connection flow, showing the page of this index.
std::unique_ptr<shell::VErurizAve> MainOnPage(int index) {
    shell::CHomeWnd::Timing timing;
    timing.start_flow = false;
    auto window = std::make_unique<shell::VErurizAve>(timing, MakeRiderIruvPages);
    window->Initialise();
    gui::SendMessage(window.get(), platform::WM_COMMAND, pagebase::kCmdFirstPage + index, 0);
    return window;
}

// The main window on the downloads page with a task in each state: downloading with its size
// and percent, paused, waiting, finished. The tasks point at a closed port; the notices that
// set their states are sent here as the workers would.
std::unique_ptr<gui::Window> DownloadsPage() {
    auto window = MainOnPage(pagebase::kDownloadsPageIndex);
    auto* page = static_cast<store::CDownloadManWnd*>(window->Page(pagebase::kDownloadsPageIndex));
    const char* names[] = {"国际象棋", "Notes", "阅读", "Demo App"};
    for (int index = 0; index < 4; ++index)
        page->TaskMan().AddTask("http://127.0.0.1:1/apk/" + std::to_string(index) + ".apk", names[index], "", index % 2, false);
    auto notice = [&](int row, int code, std::int64_t value) {
        const std::uint16_t id = page->DownloadingList()->GetItem(row)->id;
        gui::SendMessage(page, download::WM_DLTASK_NOTIFY, download::DownloadNoticeWParam(id, code), static_cast<gui::LPARAM>(value));
    };
    notice(0, download::DLN_CONNECTED, 0);
    notice(0, download::DLN_TOTAL_SIZE, 2422210);
    notice(0, download::DLN_PROGRESS, 1090000);
    notice(1, download::DLN_CONNECTED, 0);
    notice(1, download::DLN_TOTAL_SIZE, 1048575);
    gui::SendMessage(page, uitoolkit::WM_TREELIST_BUTTON, store::CDownloadManWnd::kButtonPause,
                     reinterpret_cast<gui::LPARAM>(page->DownloadingList()->GetItem(1)));
    notice(3, download::DLN_TOTAL_SIZE, 5300000);
    notice(3, download::DLN_FINISHED, 0);
    return window;
}

// The main window on a store page once it has loaded: the game centre of the sample store, or
// the error page when there is no store address.
std::unique_ptr<gui::Window> StorePage(bool with_store) {
    static storeserver::StoreServer server;
    static std::unique_ptr<storeserver::SampleStore> sample;
    common::App().CfgPath = common::App().DataDir + "Davira.cfg";
    if (with_store) {
        sample = std::make_unique<storeserver::SampleStore>(server, common::App().ExeDir + "../apks");
        sample->WriteSettings(common::App().CfgPath);
    }
    shell::CHomeWnd::Timing timing;
    timing.start_flow = false;
    auto window = std::make_unique<shell::VErurizAve>(timing, MakeRiderIruvPages, store::HandleStoreMessages);
    window->Initialise();
    window->show();
    gui::SendMessage(window.get(), platform::WM_COMMAND, pagebase::kCmdFirstPage + 1, 0);
    store::CHtmlCtrl& html = static_cast<store::CStorePage*>(window->Page(1))->Html();
    // Loaded, then a moment for the engine to paint.
    const auto loaded = [&] { return html.BridgeReady() && (with_store ? html.LoadedEvent().IsSet() : html.ShowingErrorPage()); };
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000 && !loaded()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    clock.restart();
    while (clock.elapsed() < 700) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return window;
}

// The main window on the app page, with rows as a load makes them (no tablet): a dozen user
// apps, two checked, one uninstalling, one failed; or the system list.
std::unique_ptr<gui::Window> AppsPage(bool system) {
    auto window = MainOnPage(pagebase::kAppsPageIndex);
    auto* page = static_cast<apps::CAppsManageWnd*>(window->Page(pagebase::kAppsPageIndex));
    const char* labels[] = {"Demo App", "阅读", "Notes", "音乐", "Video", "国际象棋", "Maps", "画板", "Words & More", "天气 预报", "日历", "计算器"};
    std::vector<apps::AppRow> rows;
    for (int i = 0; i < 12; ++i) {
        QImage icon(40, 40, QImage::Format_ARGB32_Premultiplied);
        icon.fill(QColor::fromHsv((i * 29) % 360, 150, 210));
        rows.push_back({"com.example.app" + std::to_string(i), labels[i], common::FormatListSize(700000ull * (i + 1) * (i + 1)),
                        "1." + std::to_string(i), icon});
    }
    page->ShowRows(apps::CAppsManageWnd::kUser, rows);
    page->ShowRows(apps::CAppsManageWnd::kSystem, {{"com.android.settings", "设置", "2.31M", "4.4.2", {}},
                                                  {"com.android.browser", "浏览器", "5.02M", "4.4.2", {}},
                                                  {"com.android.camera", "相机", "3.77M", "4.4.2", {}}});
    auto* list = page->UserList();
    list->SetCheck(list->GetItem(1), true);
    list->SetCheck(list->GetItem(4), true);
    page->SetRowStatus("com.example.app6", "卸载中，请稍候...", gui::RGB(136, 136, 136));
    page->SetRowStatus("com.example.app9", "卸载失败，请稍后重试...", gui::RGB(255, 102, 0));
    gui::SendMessage(page, platform::WM_COMMAND, system ? apps::CAppsManageWnd::kCmdSystemTab : apps::CAppsManageWnd::kCmdUserTab, 0);
    return window;
}

// The install window while it runs (the chunk part way along), or after the install.
std::unique_ptr<gui::Window> Install(int result) {
    auto window = std::make_unique<apps::CApkInstallWnd>(nullptr, "国际象棋");
    window->Initialise();
    window->EnableInstallButtons(false);
    for (int tick = 0; tick < 24; ++tick) window->WindowProc(platform::WM_TIMER, apps::CApkInstallWnd::kChunkTimerId, 0);
    // The longest refusal: it must show whole.
    if (result >= 0)
        window->ReportInstallEnd(result == 1 ? devicelink::InstallResult{devicelink::InstallVerdict::Installed, {}}
                                             : devicelink::InstallResult{devicelink::InstallVerdict::Refused, "INSTALL_FAILED_USER_RESTRICTED"});
    return window;
}

// The tools box in one of its views: 0 confirming, 1 running at 3 of 7, 2 done, 3 failed.
std::unique_ptr<gui::Window> Box(int view) {
    auto box = std::make_unique<apps::CApkMsgBox>(view == 0 ? apps::CApkMsgBox::kBackup : apps::CApkMsgBox::kBatchInstall, nullptr,
                                                  "SimTab 7 Pro");
    box->Initialise();
    if (view == 0) return box;
    box->WindowProc(platform::WM_COMMAND, apps::CApkMsgBox::kStartCommand, 0);
    box->ReportProgress(7, 3, "reader.apk");
    if (view == 2) box->ReportDone();
    // A batch with refusals for two reasons: the summary must show whole above the buttons.
    using devicelink::InstallResult, devicelink::InstallVerdict;
    const std::string storage = devicelink::InstallFailureText(InstallResult{InstallVerdict::Refused, "INSTALL_FAILED_INSUFFICIENT_STORAGE"});
    const std::string older = devicelink::InstallFailureText(InstallResult{InstallVerdict::Refused, "INSTALL_FAILED_OLDER_SDK"});
    if (view == 3)
        box->ReportFailed({}, true,
                          apps::InstallFailureSummary(apps::CApkMsgBox::kBatchInstall, 4, 0,
                                                      {{"阅读.apk", true, storage, 0}, {"video.apk", true, older, 0}, {"maps.apk", true, storage, 0}}));
    return box;
}

// The main window on the firmware page: 0 the normal view with a sample image chosen, 1 the
// flashing view at 37 % after 65 seconds, 2 a failed flash.
std::unique_ptr<gui::Window> FirmwarePage(int view) {
    const std::string image = common::App().DataDir + "sample-firmware.img";
    std::ofstream(image) << "DAVIRA-SAMPLE-IMAGE\nprogress=100\n\nfirmware\n";
    platform::WritePrivateProfileString("firmware", "path", image, common::App().IniPath);
    auto window = MainOnPage(pagebase::kFirmwarePageIndex);
    auto* page = dynamic_cast<firmware::CFirmWareWnd*>(window->Page(pagebase::kFirmwarePageIndex));
    if (page && view > 0) page->PreviewFlashing(view == 1 ? 37 : 0, 65, view == 2);
    return window;
}

// Refresher's download window with the shipped texts, in a state set by the messages its
// workers send: waiting for the setup script, downloading (37 % of 2.50M), complete, or no
// package. There is no setup script here, so nothing else changes it.
std::unique_ptr<gui::Window> RefresherDownload(int state) {
    using updater::CRefresherDlg;
    static updater::LanguagePlugin language;
    language.Load(common::App().ExeDir);
    auto window = std::make_unique<CRefresherDlg>("Ruroz平板助手升级程序", "2.4.0", common::App().DataDir, common::App().DataDir,
                                                  [](int number) { return language.Text(number); });
    window->Initialise();
    gui::SendMessage(window.get(), CRefresherDlg::kMsgScriptStarted, 0, 0);
    if (state == 3) {
        gui::SendMessage(window.get(), CRefresherDlg::kMsgNoPackage, 0, 0);
    } else if (state > 0) {
        constexpr std::int64_t kTotal = 2621440;
        const std::pair<int, std::int64_t> notices[] = {
            {download::DLN_CONNECTED, 0}, {download::DLN_TOTAL_SIZE, kTotal}, {download::DLN_PROGRESS, kTotal * 37 / 100}, {download::DLN_FINISHED, 0}};
        for (const auto& [code, value] : notices)
            if (code != download::DLN_FINISHED || state == 2) gui::SendMessage(window.get(), CRefresherDlg::kMsgProgress, code, value);
    }
    return window;
}

// The settings box over the main window, showing the download folder (or a folder whose path
// is longer than its box).
std::unique_ptr<gui::Window> Settings(bool long_folder) {
    static std::unique_ptr<gui::Window> main;
    main = Main(shell::CHomeWnd::kNotConnected);
    if (long_folder) {
        const std::string folder = common::App().DataDir + "下载的应用/平板助手下载的游戏和应用安装包/第二个文件夹/apk";
        std::filesystem::create_directories(folder);
        platform::WritePrivateProfileString("download", "path", folder, common::App().IniPath);
    }
    auto box = std::make_unique<uitoolkit::CSettingDialog>(main.get());
    box->SetTitle(common::LoadString(110));
    return box;
}

std::unique_ptr<gui::Window> About() {
    static std::unique_ptr<gui::Window> main;
    main = Main(shell::CHomeWnd::kNotConnected);
    auto box = std::make_unique<uitoolkit::CAboutDialogEx>(main.get());
    box->SetTitle(common::LoadString(101));
    return box;
}

// A page-like host with a dozen rows in every look the pages use.
std::unique_ptr<gui::Window> TreeList(bool enabled) {
    auto host = std::make_unique<gui::Window>();
    host->resize(840, 680);
    auto* list = new uitoolkit::CTreeListCtrl(host.get());
    list->Create({10, 10, 830, 670}, 1);
    list->SetDefaultStyle();
    list->SetRowHeight(50);
    const char* captions[] = {"名称", "大小", "版本", ""};
    const int widths[] = {300, 150, 150, 218};
    for (int column = 0; column < 4; ++column) {
        list->InsertColumn(captions[column], column == 0 ? 0x104144 : 0x104444);
        list->SetColumnWidth(column, widths[column], 0, 0);
    }
    const char* names[] = {"Demo App", "阅读", "Notes", "音乐", "Video", "国际象棋", "Maps", "画板", "Words & More", "设置", "浏览器", "相机"};
    for (int row = 0; row < 12; ++row) {
        auto* item = list->InsertItem(names[row]);
        list->SetItemText(1, item, std::to_string(1 + row * 3) + "." + std::to_string(row) + " MB");
        list->SetItemText(2, item, "1." + std::to_string(row));
        if (row % 3 == 1) list->SetItemButton(item, row == 4 ? "安装" : "升级", static_cast<std::uint16_t>(row));
        if (row == 7) item->textColors[2] = gui::RGB(255, 102, 0);
    }
    list->SetCheck(list->GetItem(2), true);
    list->SetCheck(list->GetItem(5), true);
    list->GetItem(8)->state |= uitoolkit::TLIS_CHECKED;  // mixed
    list->GetItem(1)->buttonHovered = true;
    list->EnableWindow(enabled);
    return host;
}

// The file window on a camera folder (nothing listens where its tablet would be), idle or in
// the middle of an export.
std::unique_ptr<gui::Window> FilesWindow(bool transferring) {
    auto window = std::make_unique<files::CTabletFilesWnd>(nullptr, files::TabletAccess{devicelink::AdbHostClient(1), "SIM0001", ""},
                                                           files::TabletStorage::Shared);
    window->Initialise();
    constexpr std::uint32_t kFolder = 040771, kFile = 0100660;
    constexpr std::int64_t kNewYear = 1767225600;
    std::vector<devicelink::RemoteEntry> entries = {
        {"Screenshots", kFolder, 4096, kNewYear - 86400 * 40},
        {"旅行 2026", kFolder, 4096, kNewYear + 3600},
        {"IMG_20260101_080000.jpg", kFile, 3356612, kNewYear + 8 * 3600},
        {"IMG_20260101_080512.jpg", kFile, 2981044, kNewYear + 8 * 3600 + 312},
        {"VID_20260102_101010.mp4", kFile, 48234496, kNewYear + 86400 + 36610},
        {"会议记录 第一季度.docx", kFile, 88320, kNewYear - 86400 * 3},
        {"app-release.apk", kFile, 12582912, kNewYear - 86400 * 9},
        {"照片备份.zip", kFile, 734003200, kNewYear - 86400 * 20},
        {"voice_0001.amr", kFile, 23552, kNewYear - 86400},
        {"notes.txt", kFile, 1200, kNewYear - 600},
        {"a very long file name that does not fit its column at all, as cameras of some makers write them.jpg", kFile, 1048576,
         kNewYear},
    };
    std::optional<files::TransferProgress> transfer;
    if (transferring) transfer = files::TransferProgress{787480576, 316669952, 41943040, 11};
    window->Preview("/sdcard/DCIM/Camera", std::move(entries), transfer);
    if (transferring)
        for (int row : {2, 3, 7}) window->List().SetCheck(window->List().GetItem(row), true);
    return window;
}

const std::map<std::string, Maker>& Windows() {
    using namespace uitoolkit;
    static const std::map<std::string, Maker> windows = {
        {"message-one", [] { return std::make_unique<CMessageWindow>("提示", nullptr, "设备已连接", false); }},
        {"message-two", [] { return std::make_unique<CMessageWindow>("提示", nullptr, "确定要卸载选中的应用吗？", true); }},
        // Lines of their own: the last must stay above the button band.
        {"message-lines", [] { return std::make_unique<CMessageWindow>("一键刷机", nullptr, common::LoadString(166), false); }},
        {"message-plain-http",
         [] {
             store::PackageRow package;
             package.label = "国际象棋大师";
             package.packageName = "com.example.chess.master";
             package.versionName = "2.10.3 beta";
             return std::make_unique<CMessageWindow>(common::LoadString(109), nullptr, store::CDownloadManWnd::PlainHttpQuestion(package), true);
         }},
        {"message-long",
         [] {
             std::string text;
             for (int i = 0; i < 6; ++i) text += "安装失败：设备存储空间不足，请清理不需要的应用和文件后重试。";
             return std::make_unique<CMessageWindow>("安装应用", nullptr, text, true);
         }},
        {"message-disabled",
         [] {
             auto window = std::make_unique<CMessageWindow>("备份应用", nullptr, "正在备份，请稍候……", false);
             window->Initialise();
             window->EnableMessageButtons(false);
             return std::unique_ptr<gui::Window>(std::move(window));
         }},
        {"toast", [] { return std::make_unique<CToastWnd>("已加入下载队列", nullptr); }},
        {"main-window", [] { return Main(shell::CHomeWnd::kNotConnected); }},
        {"main-connecting", [] { return Main(shell::CHomeWnd::kConnecting); }},
        {"main-unauthorized", [] { return Main(shell::CHomeWnd::kConnecting, 340); }},
        {"main-no-permissions", [] { return Main(shell::CHomeWnd::kConnecting, 341); }},
        {"main-flashing-mode", [] { return Main(shell::CHomeWnd::kConnecting, 484); }},
        {"main-other-adb-version", [] {
             auto window = Main(shell::CHomeWnd::kConnecting);
             static_cast<shell::VErurizAve*>(window.get())->HomePage()->PreviewAdbProblem(343, 5037, 40);
             return window;
         }},
        {"main-connected", [] { return Main(shell::CHomeWnd::kConnected); }},
        {"main-connected-storage-unknown", [] { return Main(shell::CHomeWnd::kConnected, 0, true); }},
        {"usb-guide", [] { return std::make_unique<shell::CUSBDebugTipsWnd>(nullptr); }},
        {"install-running", [] { return Install(-1); }},
        {"install-succeeded", [] { return Install(1); }},
        {"install-failed", [] { return Install(0); }},
        {"box-confirming", [] { return Box(0); }},
        {"box-running", [] { return Box(1); }},
        {"box-done", [] { return Box(2); }},
        {"box-failed", [] { return Box(3); }},
        {"tree-list", [] { return TreeList(true); }},
        {"main-apps", [] { return AppsPage(false); }},
        {"main-apps-system", [] { return AppsPage(true); }},
        {"main-tools", [] { return std::unique_ptr<gui::Window>(MainOnPage(pagebase::kToolsPageIndex)); }},
        {"main-downloads", [] { return DownloadsPage(); }},
        {"refresher-newer",
         [] {
             return std::make_unique<updater::CRefresherMsg>(updater::CRefresherMsg::kNewerVersion,
                                                             "发现新版本 2.4.0，是否立即更新？\n更新将下载版本 2.4.0 的安装包并关闭正在运行的程序。",
                                                             "Ruroz平板助手升级程序");
         }},
        {"refresher-current",
         [] { return std::make_unique<updater::CRefresherMsg>(updater::CRefresherMsg::kAlreadyCurrent, "not shown", "Ruroz平板助手升级程序"); }},
        {"refresher-could-not-check",
         [] { return std::make_unique<updater::CRefresherMsg>(updater::CRefresherMsg::kCouldNotCheck, "not shown", "Ruroz平板助手升级程序"); }},
        {"refresher-waiting", [] { return RefresherDownload(0); }},
        {"refresher-downloading", [] { return RefresherDownload(1); }},
        {"refresher-complete", [] { return RefresherDownload(2); }},
        {"refresher-no-package", [] { return RefresherDownload(3); }},
        {"settings", [] { return Settings(false); }},
        {"settings-long-folder", [] { return Settings(true); }},
        {"about", [] { return About(); }},
        {"notifier", [] { return std::make_unique<notifier::CRezoRiveroDlg>(); }},
        {"main-firmware", [] { return FirmwarePage(0); }},
        {"main-firmware-flashing", [] { return FirmwarePage(1); }},
        {"main-firmware-failed", [] { return FirmwarePage(2); }},
        {"main-game-centre", [] { return StorePage(true); }},
        {"main-error-page", [] { return StorePage(false); }},
        {"tree-list-disabled", [] { return TreeList(false); }},
        {"files", [] { return FilesWindow(false); }},
        {"files-transferring", [] { return FilesWindow(true); }},
        {"files-conflict",
         [] {
             auto question = std::make_unique<CMessageWindow>(common::LoadString(536), nullptr, common::LoadString(510, "IMG_20260101_080000.jpg"), true);
             question->SetChoices(common::LoadString(511), common::LoadString(512), common::LoadString(513));
             question->SetOption(common::LoadString(537));
             return std::unique_ptr<gui::Window>(std::move(question));
         }},
        {"files-name",
         [] {
             auto input = std::make_unique<CTextInputWnd>(common::LoadString(495), nullptr, common::LoadString(517), "IMG_20260101_080000.jpg",
                                                          [](const std::string&) { return 0; });
             return std::unique_ptr<gui::Window>(std::move(input));
         }},
        {"popup-box",
         [] {
             auto box = std::make_unique<CPopupBoxDialog>(nullptr);
             box->SetTitle("备份应用");
             return std::unique_ptr<gui::Window>(std::move(box));
         }},
    };
    return windows;
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    gui::PrepareWebPages();  // the main window has the store pages
    QApplication app(argc, argv);
    const auto it = argc == 4 ? Windows().find(argv[2]) : Windows().end();
    if (it == Windows().end()) {
        std::fprintf(stderr, "usage: snapshot <program folder> <window> <out.png>\nwindows:");
        for (const auto& [name, maker] : Windows()) std::fprintf(stderr, " %s", name.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    if (!uitoolkit::OpenSkinLibrary(std::string(argv[1]) + "/Zorizi_Ziv.so")) {
        std::fprintf(stderr, "snapshot: no skin library in %s\n", argv[1]);
        return 1;
    }
    common::App().ExeDir = std::string(argv[1]) + "/";
    QTemporaryDir data;
    common::App().DataDir = data.path().toStdString() + "/";
    common::App().IniPath = common::App().DataDir + "RiderIruv.ini";
    common::App().TempDir = common::App().DataDir + "temp";
    // Downloads stay in the temporary folder too, never in the user's documents.
    std::filesystem::create_directories(common::App().DataDir + "download/apk");
    platform::WritePrivateProfileString("download", "path", common::App().DataDir + "download/apk", common::App().IniPath);
    common::App().ProductCaption = common::kProductCaption;
    auto window = it->second();
    window->Initialise();
    QImage shot = window->grab().toImage().convertToFormat(QImage::Format_ARGB32);
    // A real desktop cuts the window to its shape; do the same here.
    if (!window->mask().isEmpty()) {
        QImage shaped(shot.size(), QImage::Format_ARGB32);
        shaped.fill(Qt::transparent);
        QPainter painter(&shaped);
        painter.setClipRegion(window->mask());
        painter.drawImage(0, 0, shot);
        painter.end();
        shot = shaped;
    }
    return shot.save(argv[3]) ? 0 : 1;
}
