#include "store/HtmlCtrl.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <functional>
#include <string>
#include <vector>

#include <signal.h>

#include "pagebase/AppMessages.h"
#include "platform/ProfileFile.h"
#include "storeclient/StoreClient.h"
#include "tests/support/HttpsStoreServer.h"
#include "tests/support/DiagnosticsCapture.h"
#include "tests/support/Loopback.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/ProgramFolder.h"
#include "tests/support/RawHttpServer.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"
#include "tests/support/WebPageProbe.h"
#include "tools/storeserver/StoreServer.h"

namespace {

using store::CHtmlCtrl;

// The main window as a store page sees it: it writes down each download it is asked for.
class RecordingMain : public gui::Window {
public:
    gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM lparam) override {
        if (message == pagebase::kMsgStoreDownload) downloads.push_back(*reinterpret_cast<const storeclient::StoreAppInfo*>(lparam));
        return gui::Window::WindowProc(message, wparam, lparam);
    }
    std::vector<storeclient::StoreAppInfo> downloads;
};

std::string Text(const std::string& json) {
    return QJsonDocument::fromJson(QByteArray::fromStdString("[" + json + "]")).array().at(0).toString().toStdString();
}

class HtmlCtrlTest : public ::testing::Test {
protected:
    void SetUp() override {
        server.AddFile("/game.html", std::string(TEST_STORE_PAGES_DIR) + "/game.html");
        Reply(R"({"info":{"packUrl":"http://127.0.0.1:1/apk/demo.apk","appName":"Demo 演示","boxPicUrl":"http://127.0.0.1:1/demo.png"}})");
        const std::string cfg = program.Dir() + "Davira.cfg";
        platform::WritePrivateProfileString("URL", "Server", server.Url(""), cfg);
        platform::WritePrivateProfileString("URL", "getAPI", "/api/getApp", cfg);
        platform::WritePrivateProfileString("URL", "StatisticServer", statistics.Url(""), cfg);
        platform::WritePrivateProfileString("URL", "StatisticAPI", "/stat", cfg);
    }
    void Reply(const std::string& body) {
        testsupport::WriteFile(program / "reply.json", body);
        server.AddFile("/api/getApp", program / "reply.json");
    }
    std::unique_ptr<CHtmlCtrl> OpenPage(std::int32_t kind, const std::string& address) {
        auto page = std::make_unique<CHtmlCtrl>(kind, &main, address);
        page->resize(420, 300);
        page->show();
        page->Open();
        return page;
    }
    static bool Ready(CHtmlCtrl& page) {
        return testsupport::ProcessUntil([&] { return page.BridgeReady() && !page.ShowingErrorPage(); }, 30000);
    }
    static void Click(CHtmlCtrl& page, const std::string& id) { EXPECT_TRUE(testsupport::ClickElement(page.View(), id)) << id; }
    static std::string Calls(CHtmlCtrl& page) {
        std::string result;
        page.CallScript("seen", {}, &result);
        return Text(result);
    }

    testsupport::ScopedEnv noProxy{"http_proxy", ""}, noAll{"ALL_PROXY", ""};
    testsupport::ProgramFolder program;
    testsupport::HttpsStoreServer server;
    testsupport::RawHttpServer statistics{"HTTP/1.1 200 OK\r\nContent-Length: 2\r\nConnection: close\r\n\r\nok"};
    RecordingMain main;
};

// A download button asks the store about its appid and hands the package to the main window
// with the page's kind; the statistics hear of it. A span inside and a DIV without appid do
// nothing.
TEST_F(HtmlCtrlTest, ADownloadButtonQueuesThroughTheMainWindow) {
    auto page = OpenPage(1, server.Url("/game.html"));
    ASSERT_TRUE(Ready(*page));
    Click(*page, "download");
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return main.downloads.size() == 1; }));
    EXPECT_EQ(main.downloads[0].appName, "Demo 演示");
    EXPECT_EQ(main.downloads[0].packUrl, "http://127.0.0.1:1/apk/demo.apk?clientId=3");
    EXPECT_EQ(main.downloads[0].apkType, 1);
    bool asked = false;
    for (const auto& head : server.RequestHeads()) asked |= head.rfind("GET /api/getApp?appid=7%26x HTTP/1.1\r\n", 0) == 0;
    EXPECT_TRUE(asked);
    EXPECT_TRUE(testsupport::ProcessUntil([&] {
        for (const auto& request : statistics.Requests())
            if (request.find("\"a\":\"StartDldApp\"") != std::string::npos) return true;
        return false;
    }));

    Click(*page, "inner");
    Click(*page, "noid");
    Click(*page, "download");  // answered after whatever the two before would have done
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return main.downloads.size() >= 2; }));
    EXPECT_EQ(main.downloads.size(), 2u);
}

int Lookups(const storeserver::StoreServer& server, const std::string& appid) {
    int asked = 0;
    for (const auto& head : server.RequestHeads()) asked += head.rfind("GET /api/getApp?appid=" + appid + " ", 0) == 0;
    return asked;
}

// A store reply with "error", one that is not JSON, an error status and a failed request
// queue nothing.
TEST_F(HtmlCtrlTest, AFailedStoreRequestQueuesNothing) {
    auto page = OpenPage(0, server.Url("/game.html"));
    ASSERT_TRUE(Ready(*page));
    testsupport::DiagnosticsCapture diagnostics;
    const std::function<void()> faults[] = {
        [&] { Reply(R"({"info":{"packUrl":"x","appName":"error","boxPicUrl":"y"}})"); },
        [&] { Reply("<html>not json</html>"); },
        [&] { server.QueueFault({storeserver::Fault::Status, 0, 500}); },
        [&] { server.QueueFault({storeserver::Fault::ResetAfter, 0}); },
    };
    int asked = 0;
    for (const auto& fault : faults) {
        fault();
        Click(*page, "download");
        ASSERT_TRUE(testsupport::ProcessUntil([&] { return Lookups(server, "7%26x") > asked; }));
        asked = Lookups(server, "7%26x");
        // The next click is a click of its own only once this lookup has ended.
        ASSERT_TRUE(testsupport::ProcessUntil([&] { return !page->LookingUp(); }));
    }
    testsupport::ProcessUntil([] { return false; }, 300);
    EXPECT_TRUE(main.downloads.empty());
}

// The store is asked on a worker: while one app's lookup hangs, the page and the program go
// on, another app's download goes through, clicking the hanging app again is the same click,
// and closing the page ends the hanging lookup without a download.
TEST_F(HtmlCtrlTest, AHangingStoreFreezesNothing) {
    auto page = OpenPage(1, server.Url("/game.html"));
    ASSERT_TRUE(Ready(*page));
    server.QueueFaultFor("/api/getApp", {storeserver::Fault::Stall, 5});
    Click(*page, "download");
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return Lookups(server, "7%26x") == 1; }));
    Click(*page, "download");
    Click(*page, "other");
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return main.downloads.size() == 1; }, 10000));
    EXPECT_EQ(Lookups(server, "8"), 1);
    EXPECT_EQ(Lookups(server, "7%26x"), 1);
    page.reset();
    testsupport::ProcessUntil([] { return false; }, 300);
    EXPECT_EQ(main.downloads.size(), 1u);
}

// The installed list reaches a page once per completed load, texts unchanged; the next store
// document to load gets the last list by itself.
TEST_F(HtmlCtrlTest, TheInstalledListGoesOncePerLoad) {
    auto page = OpenPage(0, server.Url("/game.html"));
    ASSERT_TRUE(Ready(*page));
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->LoadedEvent().IsSet(); }));
    const std::string list = "com.a.b|3|it's \"quoted\" \\ </script>\nnext";
    const std::string calls = "[\"clearInstalledPkgs()\",\"initInstalledPkgs(" +
                              QJsonDocument(QJsonArray{QString::fromStdString(list)}).toJson(QJsonDocument::Compact).mid(2).chopped(2).toStdString() +
                              ")\"]";
    EXPECT_EQ(page->PushInstalledList(list), 1);
    EXPECT_EQ(page->PushInstalledList(list), CHtmlCtrl::kNotLoaded);
    EXPECT_EQ(Calls(*page), calls);
    page->Open();  // a new document: its own calls only
    ASSERT_TRUE(Ready(*page));
    EXPECT_TRUE(testsupport::ProcessUntil([&] { return Calls(*page) == calls; })) << Calls(*page);
    EXPECT_EQ(page->PushInstalledList(list), CHtmlCtrl::kNotLoaded);  // that load is used up
    std::string ignored;
    EXPECT_EQ(page->CallScript("noSuchFunction", {}, &ignored), 0);
}

// Without a server the error page shows with its texts and the failed address is kept; the
// store page's event stays clear. With the server back, "重新加载" loads the store page.
TEST_F(HtmlCtrlTest, TheErrorPageReloadsTheFailedAddress) {
    const int port = testsupport::UnusedPort();
    const std::string address = "https://127.0.0.1:" + std::to_string(port) + "/game.html";
    auto page = OpenPage(0, address);
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->ShowingErrorPage() && page->BridgeReady(); }, 30000));
    EXPECT_EQ(page->ReloadUrl(), address);
    EXPECT_FALSE(platform::WaitFor(page->LoadedEvent(), 0));
    const QString text = testsupport::PageValue(page->View(), "document.body.innerText").toString();
    EXPECT_TRUE(text.contains("网络异常") && text.contains("重新加载")) << text.toStdString();

    testsupport::HttpsStoreServer back(port);
    back.AddFile("/game.html", std::string(TEST_STORE_PAGES_DIR) + "/game.html");
    QWidget* view = page->View()->focusProxy();
    const QPoint button = testsupport::ElementCentre(page->View(), "error-btn");
    QTest::mouseMove(view, button);
    QTest::mousePress(view, Qt::LeftButton, {}, button);
    QTest::mouseRelease(view, Qt::LeftButton, {}, button);
    ASSERT_TRUE(Ready(*page));
    EXPECT_TRUE(platform::WaitFor(page->LoadedEvent(), 1000));
    EXPECT_EQ(page->CurrentUrl(), address);
}

// A store whose certificate no trusted authority issued is the error page, never the store:
// nothing of it is shown and it gets no bridge.
TEST_F(HtmlCtrlTest, AStoreWithAnUntrustedCertificateIsTheErrorPage) {
    testsupport::TempFolder keys;
    storeserver::StoreServer stranger(0, testsupport::StrangerTlsIdentity(keys.Path()));
    ASSERT_TRUE(stranger.Valid());
    stranger.AddFile("/game.html", std::string(TEST_STORE_PAGES_DIR) + "/game.html");
    auto page = OpenPage(0, stranger.Url("/game.html"));
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->ShowingErrorPage() && page->BridgeReady(); }, 30000));
    EXPECT_EQ(page->ReloadUrl(), stranger.Url("/game.html"));
    EXPECT_FALSE(platform::WaitFor(page->LoadedEvent(), 0));
    for (const auto& head : stranger.RequestHeads()) EXPECT_NE(head.rfind("GET /game.html", 0), 0u) << head;
}

// An HTTP error status and an empty address show the error page with the address to load
// again; the store page's event stays clear.
TEST_F(HtmlCtrlTest, AnErrorStatusOrNoAddressShowsTheErrorPage) {
    for (const int status : {404, 500}) {
        server.QueueFaultFor("/game.html", {storeserver::Fault::Status, 0, status});
        auto page = OpenPage(0, server.Url("/game.html"));
        ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->ShowingErrorPage() && page->BridgeReady(); }, 30000)) << status;
        EXPECT_EQ(page->ReloadUrl(), server.Url("/game.html"));
        EXPECT_FALSE(platform::WaitFor(page->LoadedEvent(), 0));
    }
    auto page = OpenPage(0, "");
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->ShowingErrorPage() && page->BridgeReady(); }, 30000));
    EXPECT_TRUE(testsupport::PageValue(page->View(), "document.body.innerText").toString().contains("网络异常"));
    EXPECT_FALSE(platform::WaitFor(page->LoadedEvent(), 0));
}

// A renderer that dies leaves the error page in place of the store page, which it loads
// again with a working bridge; the dead document is never called.
TEST_F(HtmlCtrlTest, ADeadRendererShowsTheErrorPage) {
    const std::string address = server.Url("/game.html");
    auto page = OpenPage(0, address);
    ASSERT_TRUE(Ready(*page));
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->LoadedEvent().IsSet(); }));
    ASSERT_EQ(::kill(static_cast<pid_t>(page->View()->page()->renderProcessPid()), SIGKILL), 0);
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->ShowingErrorPage() && page->BridgeReady(); }, 30000));
    EXPECT_EQ(page->ReloadUrl(), address);
    EXPECT_EQ(page->PushInstalledList("com.a.b"), CHtmlCtrl::kNotLoaded);

    Click(*page, "error-btn");
    ASSERT_TRUE(Ready(*page));
    EXPECT_EQ(page->CurrentUrl(), address);
}

// Function keys, Esc, Ctrl+N/P/D and Alt+Left/Right never reach the page, each with its line;
// F5 is the program's refresh.
TEST_F(HtmlCtrlTest, BrowserKeysAreDroppedWithTheirLines) {
    auto page = OpenPage(0, server.Url("/game.html"));
    ASSERT_TRUE(Ready(*page));
    QWidget* view = page->View()->focusProxy();
    view->setFocus();
    testsupport::DiagnosticsCapture diagnostics;
    QTest::keyClick(view, Qt::Key_F4);
    QTest::keyClick(view, Qt::Key_Escape);
    for (const auto key : {Qt::Key_N, Qt::Key_P, Qt::Key_D}) QTest::keyClick(view, key, Qt::ControlModifier);
    for (const auto key : {Qt::Key_Left, Qt::Key_Right}) QTest::keyClick(view, key, Qt::AltModifier);
    std::string lines;
    for (std::size_t at = 0, end; (end = diagnostics.Text().find('\n', at)) != std::string::npos; at = end + 1)
        if (const std::string line = diagnostics.Text().substr(at, end + 1 - at); line.find("ignored") != std::string::npos) lines += line;
    const std::string twice[] = {"Function key ignored\r\n", "Function key ignored\r\n", "Ctrl-N ignored\r\n", "Ctrl-P ignored\r\n",
                                 "Ctrl-D ignored\r\n", "Atl-Left ignored\r\n", "Atl-Right ignored\r\n"};
    std::string expected;
    for (const auto& line : twice) expected += line + line;  // the press and the release
    EXPECT_EQ(lines, expected);
}

// A link that led to another site strands nobody: F5 and the page's entry bring the store's
// own page back; on the store's page F5 loads it again and the entry leaves it as it is.
TEST_F(HtmlCtrlTest, TheStoreComesBackFromAnotherSite) {
    const std::string address = server.Url("/game.html");
    auto page = OpenPage(0, address);
    ASSERT_TRUE(Ready(*page));
    const auto follow_a_link = [&] {
        page->View()->page()->runJavaScript(QString::fromStdString("location.href = '" + statistics.Url("/elsewhere") + "'"));
        return testsupport::ProcessUntil([&] { return page->CurrentUrl().find("/elsewhere") != std::string::npos && !page->View()->page()->isLoading(); }, 30000);
    };
    ASSERT_TRUE(follow_a_link());
    QWidget* view = page->View()->focusProxy();
    view->setFocus();
    QTest::keyClick(view, Qt::Key_F5);
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->CurrentUrl() == address && page->BridgeReady(); }, 30000));

    ASSERT_TRUE(follow_a_link());
    EXPECT_TRUE(page->ReturnToStore());
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return page->CurrentUrl() == address && page->BridgeReady(); }, 30000));
    EXPECT_FALSE(page->ReturnToStore());

    const auto requests = [&] {
        int count = 0;
        for (const auto& head : server.RequestHeads()) count += head.rfind("GET /game.html ", 0) == 0;
        return count;
    };
    const int before = requests();
    page->View()->focusProxy()->setFocus();
    QTest::keyClick(page->View()->focusProxy(), Qt::Key_F5);
    EXPECT_TRUE(testsupport::ProcessUntil([&] { return requests() == before + 1 && page->BridgeReady(); }, 30000));
}

}  // namespace
