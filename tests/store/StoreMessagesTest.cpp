#include "store/StoreMessages.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTimer>

#include <string>
#include <vector>

#include "platform/ProfileFile.h"
#include "shell/AppMessages.h"
#include "store/DownloadManWnd.h"
#include "store/StoreClient.h"
#include "store/StorePage.h"
#include "store/StorePages.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TabletRig.h"
#include "tools/storeserver/StoreServer.h"
#include "uitoolkit/PopupWindows.h"

namespace {

using store::CHtmlCtrl;

// The app page as the main window sees it, with a list for the store pages ready.
class ListedApps : public shell::CAppInventoryPage {
public:
    using CAppInventoryPage::CAppInventoryPage;
    void RequestListReload(int) override {}
    void RequestAppSimpleList() override {}
    void DropPendingInstall() override {}
    std::string AppsSimpleList() const override { return list; }
    std::string list;
};

std::string JsonText(const std::string& text) {
    const QByteArray json = QJsonDocument(QJsonArray{QString::fromStdString(text)}).toJson(QJsonDocument::Compact);
    return json.mid(2, json.size() - 4).toStdString();
}

class StoreMessagesTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(rig.SkinLoaded());
        rig.adb.Program().Install("aapt", "/usr/bin/aapt");
        for (const char* page : {"/game.html", "/app.html"}) server.AddFile(page, std::string(TEST_STORE_PAGES_DIR) + "/game.html");
        server.AddFile("/apk/demo.apk", std::string(TEST_APK_DIR) + "/demo.apk");
        const std::string cfg = shell::App().CfgPath, downloads = shell::App().DataDir + "download/apk/";
        platform::WritePrivateProfileString("URL", "Server", server.Url(""), cfg);
        platform::WritePrivateProfileString("URL", "game_center", "/game.html", cfg);
        platform::WritePrivateProfileString("URL", "app_center", "/app.html", cfg);
        std::filesystem::create_directories(downloads);
        platform::WritePrivateProfileString("download", "path", downloads, shell::App().IniPath);
        window = std::make_unique<shell::VErurizAve>(
            testsupport::ShortHomeTiming(),
            [this](int index, gui::Window* main) -> shell::CNaviDialog* {
                if (index == shell::kAppsPageIndex) return apps = new ListedApps(main);
                return store::MakeRiderIruvPages(index, main);
            },
            store::HandleStoreMessages);
        window->Initialise();
        for (CHtmlCtrl* page : {&Html(1), &Html(2)})
            ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->BridgeReady() && !page->ShowingErrorPage(); }, 30000));
    }
    CHtmlCtrl& Html(int index) { return static_cast<store::CStorePage*>(window->Page(index))->Html(); }
    std::string Calls(int index) {
        std::string json;
        Html(index).CallScript("seen", {}, &json);
        return QJsonDocument::fromJson(QByteArray::fromStdString("[" + json + "]")).array().at(0).toString().toStdString();
    }
    // Sends 1224 and returns the result with the text of the toast it showed (closed at once).
    std::pair<gui::LRESULT, std::string> Download(const store::StoreAppInfo& info) {
        std::string toast;
        QTimer close;
        QObject::connect(&close, &QTimer::timeout, [&] {
            if (auto* open = dynamic_cast<uitoolkit::CToastWnd*>(QWidget::mouseGrabber()); open && open->InModalLoop()) {
                toast = open->Text();
                open->EndDialog(uitoolkit::IDCANCEL);
            }
        });
        close.start(20);
        return {gui::SendMessage(window.get(), shell::kMsgStoreDownload, 0, reinterpret_cast<gui::LPARAM>(&info)), toast};
    }

    testsupport::ScopedEnv noProxy{"http_proxy", ""}, noAll{"ALL_PROXY", ""};
    testsupport::TabletRig rig;
    storeserver::StoreServer server;
    ListedApps* apps = nullptr;
    std::unique_ptr<shell::VErurizAve> window;
};

// The installed list reaches each store page once per load, then installs, uninstalls and
// refreshes call their functions; texts arrive unchanged.
TEST_F(StoreMessagesTest, TheStorePagesHearWhatIsInstalled) {
    apps->list = R"([{"pkg":"com.a.\"q\"","v":"3"}, "back\\slash </script>)" "\nline]";
    gui::SendMessage(window.get(), shell::kMsgAppSimpleList, 0, 0);
    const std::string pushed = "clearInstalledPkgs()\",\"initInstalledPkgs(" + JsonText(apps->list) + ")";
    for (const int page : {1, 2}) EXPECT_EQ(Calls(page), "[\"" + pushed + "\"]") << page;
    gui::SendMessage(window.get(), shell::kMsgAppSimpleList, 0, 0);  // no new load: nothing
    EXPECT_EQ(Calls(1), "[\"" + pushed + "\"]");

    const std::string apk = std::string(TEST_APK_DIR) + "/demo.apk", gone = "com.b.\"odd\"\\name";
    gui::SendMessage(window.get(), shell::kMsgApkInstalled, 0, reinterpret_cast<gui::LPARAM>(&apk));
    gui::SendMessage(window.get(), shell::kMsgAppUninstalled, 0, reinterpret_cast<gui::LPARAM>(&gone));
    gui::SendMessage(window.get(), shell::kMsgUninstallsDone, 0, 0);
    const std::string then = "\",\"addInstalledPkg(com.example.demo|12|0)\",\"RefreshCurrentPage()\",\"unInstalledPkg(" + JsonText(gone) +
                             "|0)\",\"RefreshCurrentPage()\"]";
    for (const int page : {1, 2}) EXPECT_EQ(Calls(page), "[\"" + pushed + then) << page;
}

// A download asked for while a store page shows: queued with the page's toast; asked again
// while it runs: the other toast and no second task.
TEST_F(StoreMessagesTest, AStoreDownloadIsQueuedOnceWithItsToast) {
    server.SetBytesPerSecond(1024);
    gui::SendMessage(window.get(), platform::WM_COMMAND, shell::kCmdFirstPage + 1, 0);
    ASSERT_EQ(window->VisiblePage(), 1);
    store::StoreAppInfo info;
    info.appName = "Demo";
    info.packUrl = server.Url("/apk/demo.apk?clientId=3");
    info.apkType = 0;
    EXPECT_EQ(Download(info), (std::pair<gui::LRESULT, std::string>{0, "开始下载，请在下载管理查看"}));
    EXPECT_EQ(Download(info), (std::pair<gui::LRESULT, std::string>{0, "此程序包正在下载中"}));
    auto* downloads = static_cast<store::CDownloadManWnd*>(window->Page(shell::kDownloadsPageIndex));
    EXPECT_EQ(downloads->DownloadingList()->GetCount(), 1);
    EXPECT_EQ(downloads->DownloadingList()->GetItem(0)->texts[0], "Demo");

    // Not on a store page: no toast.
    gui::SendMessage(window.get(), platform::WM_COMMAND, shell::kCmdFirstPage, 0);
    info.packUrl = server.Url("/apk/demo.apk?again=1");
    EXPECT_EQ(Download(info), (std::pair<gui::LRESULT, std::string>{0, ""}));
    EXPECT_EQ(downloads->DownloadingList()->GetCount(), 2);
}

}  // namespace
