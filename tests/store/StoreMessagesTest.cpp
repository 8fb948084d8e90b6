#include "store/StoreMessages.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QTimer>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <algorithm>
#include <string>
#include <vector>

#include "pagebase/AppMessages.h"
#include "platform/ProfileFile.h"
#include "programs/RiderIruv/MainWindowPages.h"
#include "shell/VErurizAve.h"
#include "store/DownloadManWnd.h"
#include "store/StorePage.h"
#include "storeclient/StoreClient.h"
#include "tests/support/HttpsStoreServer.h"
#include "tests/support/DiagnosticsCapture.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TabletRig.h"
#include "tests/support/WebPageProbe.h"
#include "tools/storeserver/SampleStore.h"
#include "tools/storeserver/StoreServer.h"
#include "tools/tabletsim/GeneratedApps.h"
#include "uitoolkit/PopupWindows.h"

namespace {

using store::CHtmlCtrl;

// The app page as the main window sees it, with a list for the store pages ready.
class ListedApps : public pagebase::CAppInventoryPage {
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
        rig.adb.Program().Install("7z", "/usr/bin/7z");
        server.AddFile("/apk/demo.apk", std::string(TEST_APK_DIR) + "/demo.apk");
        const std::string downloads = common::App().DataDir + "download/apk/";
        sample->WriteSettings(common::App().CfgPath);
        std::filesystem::create_directories(downloads);
        platform::WritePrivateProfileString("download", "path", downloads, common::App().IniPath);
        window = std::make_unique<shell::VErurizAve>(
            testsupport::ShortHomeTiming(),
            [this](int index, gui::Window* main) -> pagebase::CNaviDialog* {
                if (index == pagebase::kAppsPageIndex && !realApps) return apps = new ListedApps(main);
                return MakeRiderIruvPages(index, main);
            },
            store::HandleStoreMessages);
        window->Initialise();
        window->show();
        for (CHtmlCtrl* page : {&Html(1), &Html(2)})
            ASSERT_TRUE(testsupport::ProcessUntil(
                [&] { return page->BridgeReady() && page->LoadedEvent().IsSet() && !page->ShowingErrorPage(); }, 30000));
    }
    CHtmlCtrl& Html(int index) { return static_cast<store::CStorePage*>(window->Page(index))->Html(); }
    std::string Result(int index, const std::string& function) {
        std::string json;
        Html(index).CallScript(function, {}, &json);
        return QJsonDocument::fromJson(QByteArray::fromStdString("[" + json + "]")).array().at(0).toString().toStdString();
    }
    std::string Calls(int index) { return Result(index, "seen"); }
    // The toast that shows, if any, written down and taken away.
    void TakeToast() {
        if (uitoolkit::CToastWnd* open = uitoolkit::CToastWnd::Current()) {
            toasts.push_back(open->Text());
            delete open;
        }
    }
    // From now on each toast is written down and taken away at once.
    void CloseToasts() {
        QObject::connect(&toastCloser, &QTimer::timeout, [this] { TakeToast(); });
        toastCloser.start(20);
    }
    // Sends 1224 and returns the result with the text of the toast it showed.
    std::pair<gui::LRESULT, std::string> Download(const storeclient::StoreAppInfo& info) {
        const std::size_t before = toasts.size();
        const gui::LRESULT result = gui::SendMessage(window.get(), pagebase::kMsgStoreDownload, 0, reinterpret_cast<gui::LPARAM>(&info));
        TakeToast();  // it shows without holding anything up
        return {result, toasts.size() > before ? toasts.back() : std::string()};
    }
    // A real click on an element of a store page, once that page shows and says it is ready
    // (a click before either is lost).
    void ClickOn(int index, const std::string& id) {
        if (window->VisiblePage() != index) gui::SendMessage(window.get(), platform::WM_COMMAND, pagebase::kCmdFirstPage + index, 0);
        ASSERT_TRUE(testsupport::ProcessUntil([&] {
            return testsupport::PageValue(Html(index).View(), "document.visibilityState + document.body.getAttribute('data-ready')")
                       .toString() == "visible1";
        }));
        EXPECT_TRUE(testsupport::ClickElement(Html(index).View(), id)) << id;
    }
    int StoreQueries() const {
        int count = 0;
        for (const auto& head : server.RequestHeads()) count += head.rfind("GET /api/getApp", 0) == 0;
        return count;
    }
    store::CDownloadManWnd& Downloads() { return *static_cast<store::CDownloadManWnd*>(window->Page(pagebase::kDownloadsPageIndex)); }

    testsupport::ScopedEnv noProxy{"http_proxy", ""}, noAll{"ALL_PROXY", ""};
    testsupport::TabletRig rig;
    testsupport::HttpsStoreServer server;
    std::unique_ptr<storeserver::SampleStore> sample = std::make_unique<storeserver::SampleStore>(server, TEST_APK_DIR);
    QTimer toastCloser;
    std::vector<std::string> toasts;
    bool realApps = false;
    ListedApps* apps = nullptr;
    std::unique_ptr<shell::VErurizAve> window;
};

// The installed list reaches each store page once per load, then installs, uninstalls and
// refreshes call their functions; texts arrive unchanged.
TEST_F(StoreMessagesTest, TheStorePagesHearWhatIsInstalled) {
    apps->list = R"([{"pkg":"com.a.\"q\"","v":"3"}, "back\\slash </script>)" "\nline]";
    gui::SendMessage(window.get(), pagebase::kMsgAppSimpleList, 0, 0);
    const std::string pushed = "clearInstalledPkgs()\",\"initInstalledPkgs(" + JsonText(apps->list) + ")";
    for (const int page : {1, 2}) EXPECT_EQ(Calls(page), "[\"" + pushed + "\"]") << page;
    gui::SendMessage(window.get(), pagebase::kMsgAppSimpleList, 0, 0);  // no new load: nothing
    EXPECT_EQ(Calls(1), "[\"" + pushed + "\"]");

    const std::string apk = std::string(TEST_APK_DIR) + "/demo.apk", gone = "com.b.\"odd\"\\name";
    const std::string installed = "\",\"addInstalledPkg(com.example.demo|12|0)\",\"RefreshCurrentPage()";
    const std::string uninstalled = "\",\"unInstalledPkg(" + JsonText(gone) + "|0)";
    // Each message reaches both pages before the next one is handled: read after each (the
    // two renderers' clocks cannot order calls that lie so close together).
    gui::SendMessage(window.get(), pagebase::kMsgApkInstalled, 0, reinterpret_cast<gui::LPARAM>(&apk));
    for (const int page : {1, 2}) EXPECT_EQ(Calls(page), "[\"" + pushed + installed + "\"]") << page;
    gui::SendMessage(window.get(), pagebase::kMsgAppUninstalled, 0, reinterpret_cast<gui::LPARAM>(&gone));
    for (const int page : {1, 2}) EXPECT_EQ(Calls(page), "[\"" + pushed + installed + uninstalled + "\"]") << page;
    gui::SendMessage(window.get(), pagebase::kMsgUninstallsDone, 0, 0);
    for (const int page : {1, 2}) EXPECT_EQ(Calls(page), "[\"" + pushed + installed + uninstalled + "\",\"RefreshCurrentPage()\"]") << page;
}

// A download asked for while a store page shows: queued with the page's toast; asked again
// while it runs: the other toast and no second task.
TEST_F(StoreMessagesTest, AStoreDownloadIsQueuedOnceWithItsToast) {
    server.SetBytesPerSecond(1024);
    gui::SendMessage(window.get(), platform::WM_COMMAND, pagebase::kCmdFirstPage + 1, 0);
    ASSERT_EQ(window->VisiblePage(), 1);
    storeclient::StoreAppInfo info;
    info.appName = "Demo";
    info.packUrl = server.Url("/apk/demo.apk?clientId=3");
    info.apkType = 0;
    EXPECT_EQ(Download(info), (std::pair<gui::LRESULT, std::string>{0, "开始下载，请在下载管理查看"}));
    EXPECT_EQ(Download(info), (std::pair<gui::LRESULT, std::string>{0, "此程序包正在下载中"}));
    auto* downloads = static_cast<store::CDownloadManWnd*>(window->Page(pagebase::kDownloadsPageIndex));
    EXPECT_EQ(downloads->DownloadingList()->GetCount(), 1);
    EXPECT_EQ(downloads->DownloadingList()->GetItem(0)->texts[0], "Demo");

    // Not on a store page: no toast.
    gui::SendMessage(window.get(), platform::WM_COMMAND, pagebase::kCmdFirstPage, 0);
    info.packUrl = server.Url("/apk/demo.apk?again=1");
    EXPECT_EQ(Download(info), (std::pair<gui::LRESULT, std::string>{0, ""}));
    EXPECT_EQ(downloads->DownloadingList()->GetCount(), 2);
}

// A real click on a download button of each store page: one store query for its appid, the
// page's statistics event, a task of the page's kind and the first toast; again: the second
// toast and no new task.
TEST_F(StoreMessagesTest, ADownloadButtonOnEachPage) {
    server.SetBytesPerSecond(4096);  // the packages stay downloading
    CloseToasts();
    const struct {
        int page;
        const char* appid;
        const char* event;
    } buttons[] = {{1, "101", "StartDldGame"}, {2, "201", "StartDldApp"}};
    int rows = 0;
    for (const auto& button : buttons) {
        const std::size_t before = toasts.size();
        ClickOn(button.page, std::string("download-") + button.appid);
        ASSERT_TRUE(testsupport::ProcessUntil([&] { return Downloads().DownloadingList()->GetCount() == rows + 1 && toasts.size() > before; }))
            << button.appid;
        ++rows;
        EXPECT_EQ(toasts.back(), "开始下载，请在下载管理查看");
        const auto* row = Downloads().DownloadingList()->GetItem(0);
        EXPECT_EQ(Downloads().TaskMan().FindTask(row->id)->apkType, button.page - 1);
        bool asked = false;
        for (const auto& head : server.RequestHeads()) asked |= head.rfind(std::string("GET /api/getApp?appid=") + button.appid + " ", 0) == 0;
        EXPECT_TRUE(asked) << button.appid;
        EXPECT_TRUE(testsupport::ProcessUntil([&] {
            for (const auto& body : sample->StatisticBodies())
                if (body.find(std::string("\"a\":\"") + button.event + "\"") != std::string::npos) return true;
            return false;
        })) << button.event;

        const std::size_t shown = toasts.size();
        ClickOn(button.page, std::string("download-") + button.appid);
        ASSERT_TRUE(testsupport::ProcessUntil([&] { return toasts.size() > shown; }));
        EXPECT_EQ(toasts.back(), "此程序包正在下载中");
        EXPECT_EQ(Downloads().DownloadingList()->GetCount(), rows);
    }
}

// The span inside a button, a button without appid, a store reply holding "error", one that is
// not JSON and a store that is gone queue nothing and show nothing.
TEST_F(StoreMessagesTest, NothingQueuedWithoutAUsableAnswer) {
    CloseToasts();
    ClickOn(1, "span-101");
    ClickOn(1, "no-appid");
    for (const auto mode : {storeserver::SampleStore::ApiMode::Error, storeserver::SampleStore::ApiMode::NotJson}) {
        const int asked = StoreQueries();
        sample->SetApiMode(mode);
        ClickOn(1, "download-102");
        ASSERT_TRUE(testsupport::ProcessUntil([&] { return StoreQueries() > asked; }));
    }
    EXPECT_EQ(StoreQueries(), 2);  // none for the span and the button without appid
    testsupport::DiagnosticsCapture diagnostics;
    sample.reset();
    server.QueueFault({storeserver::Fault::ResetAfter, 0});  // the query finds nobody to answer
    ClickOn(1, "download-102");
    testsupport::ProcessUntil([] { return false; }, 500);
    EXPECT_EQ(Downloads().DownloadingList()->GetCount(), 0);
    EXPECT_TRUE(toasts.empty());
}

// A page of another origin reached by a link: its button queues nothing and it never sees the
// installed list; its own script finds no way to native code.
TEST_F(StoreMessagesTest, AnotherOriginGetsNeitherBridgeNorList) {
    CHtmlCtrl& game = Html(1);
    ClickOn(1, "elsewhere");
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return game.CurrentUrl().find("//localhost:") != std::string::npos && game.BridgeReady(); }, 30000));
    testsupport::DiagnosticsCapture diagnostics;
    ClickOn(1, "away-download");
    apps->list = "[]";
    gui::SendMessage(window.get(), pagebase::kMsgAppSimpleList, 0, 0);
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return diagnostics.Text().find("untrusted document") != std::string::npos; }));
    EXPECT_EQ(testsupport::PageValue(game.View(), "JSON.stringify(storeCalls) + ' ' + document.getElementById('native').innerText")
                  .toString()
                  .toStdString(),
              "[] native: unreachable");
    EXPECT_EQ(Downloads().DownloadingList()->GetCount(), 0);
}

// As a user sees it: a download on the game centre, its toast, the package downloaded and
// installed on the tablet, then marked installed on both store pages.
TEST_F(StoreMessagesTest, FromTheGameCentreToTheTablet) {
    auto tablet = rig.Tablet("1-1", true);
    ASSERT_TRUE(tablet->Start());
    ASSERT_TRUE(rig.adb.WaitForDevices({tablet->Serial() + "\tdevice"}));
    // Connected first: the connection shows the home page.
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return !window->HomePage()->Details().mode.empty(); }, 30000));
    CloseToasts();
    ClickOn(1, "download-102");
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return !toasts.empty(); }));
    EXPECT_EQ(toasts[0], "开始下载，请在下载管理查看");
    const auto marked = [&](int page) {
        return testsupport::PageValue(Html(page).View(), "document.querySelector('[data-package=\"com.example.paint\"]') === null ? 'none' :"
                                                         " String(document.querySelector('[data-package=\"com.example.paint\"]')"
                                                         ".classList.contains('installed'))")
            .toString()
            .toStdString();
    };
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return Calls(2).find("addInstalledPkg(com.example.paint|5|0)") != std::string::npos; }, 60000));
    bool on_tablet = false;
    for (const auto& package : tablet->State().Packages()) on_tablet |= package.package == "com.example.paint";
    EXPECT_TRUE(on_tablet);
    for (const int page : {1, 2}) EXPECT_NE(Calls(page).find("\"addInstalledPkg(com.example.paint|5|0)\",\"RefreshCurrentPage()\""), std::string::npos);
    EXPECT_EQ(marked(1), "true");  // the game centre shows the card, marked
    EXPECT_EQ(marked(2), "none");  // the app market has no such card
}

// A tablet plugged in before the start: once connected (1227), each store page gets the app
// page's list of installed apps, cleared first, once.
class StorePagesWithTabletTest : public StoreMessagesTest {
protected:
    void SetUp() override {
        realApps = true;
        tablet = rig.Tablet("1-1", true);
        tabletsim::AddGeneratedApps(tablet->State(), 3);
        ASSERT_TRUE(tablet->Start());
        StoreMessagesTest::SetUp();
    }
    std::unique_ptr<tabletsim::SimulatedTablet> tablet;
};

TEST_F(StorePagesWithTabletTest, ConnectingGivesEachPageTheInstalledList) {
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return !window->AppPage()->AppsSimpleList().empty(); }, 30000));
    const std::string list = window->AppPage()->AppsSimpleList();
    const std::string expected = "[\"clearInstalledPkgs()\",\"initInstalledPkgs(" + JsonText(list) + ")\"]";
    for (const int page : {1, 2}) EXPECT_TRUE(testsupport::ProcessUntil([&] { return Calls(page) == expected; })) << page << " " << Calls(page);
    EXPECT_NE(list.find("com.generated.app0002"), std::string::npos) << list;
}

}  // namespace
