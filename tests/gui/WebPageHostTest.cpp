#include "platform/gui/WebPageHost.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>
#include <QUrl>
#include <QWebEngineScript>
#include <QWebEngineView>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/support/DiagnosticsCapture.h"
#include "tests/support/ProcessEvents.h"
#include "tests/support/WebPageProbe.h"
#include "tools/storeserver/StoreServer.h"

namespace {

using Click = std::pair<std::string, std::optional<std::string>>;

// A host that trusts one port, drops the function keys, Esc, Ctrl+N and Alt+Left, and writes
// down what it is told.
class RecordingHost : public gui::WebPageHost {
public:
    int trusted_port = 0;
    int loads = 0;
    std::vector<Click> clicks;
    std::vector<gui::WebKey> dropped;
    const bool* calling = nullptr;  // set while a test's function call waits
    bool clicked_while_calling = false;

protected:
    bool FilterKey(const gui::WebKey& key) override {
        const bool drop = (key.key >= platform::VK_F1 && key.key <= platform::VK_F12) || key.key == platform::VK_ESCAPE ||
                          (key.ctrl && key.key == 'N') || (key.alt && key.key == platform::VK_LEFT);
        if (drop) dropped.push_back(key);
        return drop;
    }
    void OnLoadFinished(const std::string&, bool) override { ++loads; }
    void OnDivClick(const std::string& class_name, const std::optional<std::string>& appid) override {
        clicks.emplace_back(class_name, appid);
        clicked_while_calling |= calling && *calling;
    }
    bool TrustsDocument(const QUrl& url) const override { return url.scheme() == "http" && url.port() == trusted_port; }
};

// The text a function call gave, read back from its JSON.
std::optional<std::string> Text(const std::optional<std::string>& json) {
    if (!json) return std::nullopt;
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString("[" + *json + "]"));
    return document.array().at(0).toString().toStdString();
}

class WebPageHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (auto* server : {&store, &other}) server->AddFile("/host.html", std::string(TEST_PAGES_DIR) + "/host.html");
        host.trusted_port = store.Port();
        host.resize(420, 300);
        host.show();
        Open(store);
    }
    void Open(storeserver::StoreServer& server) {
        const int before = host.loads;
        host.Navigate(server.Url("/host.html"));
        // Clicks before the page is ready are lost.
        ASSERT_TRUE(testsupport::ProcessUntil(
            [&] {
                return host.loads > before && host.BridgeReady() &&
                       testsupport::PageValue(host.View(), "document.body.getAttribute('data-ready')").toString() == "1";
            },
            30000));
    }
    QWidget* Page() const { return host.View()->focusProxy(); }
    void ClickOn(const std::string& id) { EXPECT_TRUE(testsupport::ClickElement(host.View(), id)) << id; }

    storeserver::StoreServer store, other;
    RecordingHost host;
};

// A click reaches the owner when its target is the DIV itself: class text and appid, or no
// appid; a span inside a download div is no download click.
TEST_F(WebPageHostTest, ClicksOnDivsReachTheOwner) {
    ClickOn("download");
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return host.clicks.size() == 1; }));
    EXPECT_EQ(host.clicks[0], Click("box install-pkg-button big", "7&x"));
    ClickOn("inner");
    ClickOn("plain");
    ClickOn("noid");  // reported after anything the two before would have reported
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return host.clicks.size() >= 2; }));
    EXPECT_EQ(host.clicks, (std::vector<Click>{{"box install-pkg-button big", "7&x"}, {"box install-pkg-button", std::nullopt}}));
}

// Texts reach the page's function unchanged whatever they hold; a missing or throwing
// function gives nothing, one without a return value gives null.
TEST_F(WebPageHostTest, FunctionCallsPassTextsAsData) {
    const std::string hostile = "q\"u'o\\te </script><script>alert(1)</script>\nline\u2028sep";
    EXPECT_EQ(Text(host.CallFunction("echo", {hostile, "x"})), hostile + "|x");
    EXPECT_EQ(host.CallFunction("nothing", {}), "null");
    EXPECT_EQ(host.CallFunction("thrower", {}), std::nullopt);
    EXPECT_EQ(host.CallFunction("missing", {}), std::nullopt);
    EXPECT_EQ(host.CallFunction("echo');alert('x", {}), std::nullopt);
    // The page's own script never reaches native code.
    EXPECT_EQ(Text(host.CallFunction("reachNative", {})), "unreachable");
}

// The owner's key filter sees every key first: what it drops never reaches the page; a right
// button never does, and no context menu opens.
TEST_F(WebPageHostTest, KeysTheOwnerDropsAndTheRightButtonNeverReachThePage) {
    host.View()->setFocus();
    Page()->setFocus();
    QTest::keyClick(Page(), Qt::Key_F5);
    QTest::keyClick(Page(), Qt::Key_Escape);
    QTest::keyClick(Page(), Qt::Key_N, Qt::ControlModifier);
    QTest::keyClick(Page(), Qt::Key_Left, Qt::AltModifier);
    QTest::mouseClick(Page(), Qt::RightButton, {}, testsupport::ElementCentre(host.View(), "plain"));
    QTest::keyClick(Page(), Qt::Key_A);
    ClickOn("plain");
    std::string seen;
    ASSERT_TRUE(testsupport::ProcessUntil([&] {
        seen = Text(host.CallFunction("seen", {})).value_or("");
        return seen.find("\"a\"") != std::string::npos && seen.find("\"mouseButtons\":[0]") != std::string::npos;
    })) << seen;
    // The modifiers themselves go through, as on the desktop; the keys pressed with them do not.
    EXPECT_EQ(seen, R"({"keys":["Control","Alt","a"],"mouseButtons":[0],"menus":0,"history":1})");
    ASSERT_GE(host.dropped.size(), 4u);
    EXPECT_EQ(host.dropped[0].message, platform::WM_KEYDOWN);
    EXPECT_EQ(host.dropped[0].key, platform::VK_F1 + 4);
    bool alt_left = false;
    for (const auto& key : host.dropped) alt_left |= key.message == platform::WM_SYSKEYDOWN && key.key == platform::VK_LEFT;
    EXPECT_TRUE(alt_left);
}

// Only the user's clicks are reported: a page's script clicking its own download button
// (element.click(), a dispatched event) queues nothing.
TEST_F(WebPageHostTest, ScriptMadeClicksAreNotReported) {
    EXPECT_EQ(Text(host.CallFunction("scriptClicks", {})), "clicked");
    ClickOn("noid");  // reported after anything the script's clicks would have reported
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return !host.clicks.empty(); }));
    EXPECT_EQ(host.clicks, (std::vector<Click>{{"box install-pkg-button", std::nullopt}}));
}

// A click made in a document the owner does not trust stays untrusted when the view has gone
// on to a trusted one by the time the report is handled.
TEST_F(WebPageHostTest, AClickIsJudgedByTheDocumentItWasMadeIn) {
    Open(other);
    {
        // The report waits (as it does behind a function call) while the view goes on.
        gui::MessageHold hold;
        ASSERT_TRUE(testsupport::ClickElement(host.View(), "download"));
        testsupport::ProcessUntil([] { return false; }, 300);
        host.Navigate(store.Url("/host.html"));
        ASSERT_TRUE(testsupport::ProcessUntil([&] { return host.BridgeReady() && host.View()->url().port() == store.Port(); }, 30000));
    }
    testsupport::ProcessUntil([] { return false; }, 300);
    EXPECT_TRUE(host.clicks.empty());
}

// A document the owner does not trust gets no script calls, and its clicks are dropped.
TEST_F(WebPageHostTest, AnUntrustedDocumentGetsNeitherCallsNorReports) {
    Open(other);
    testsupport::DiagnosticsCapture diagnostics;
    EXPECT_EQ(host.CallFunction("echo", {"a", "b"}), std::nullopt);
    ASSERT_TRUE(testsupport::ClickElement(host.View(), "download"));
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return diagnostics.Text().find("untrusted document") != std::string::npos; }));
    EXPECT_TRUE(host.clicks.empty());
}

// A page's pop-ups, by link or by script, open in the view itself.
TEST_F(WebPageHostTest, PopUpsOpenInTheView) {
    const int windows = QApplication::topLevelWidgets().size();
    ClickOn("popup");
    EXPECT_TRUE(testsupport::ProcessUntil([&] { return host.CurrentUrl() == store.Url("/host.html?popup"); })) << host.CurrentUrl();
    Open(store);
    ClickOn("opener");
    EXPECT_TRUE(testsupport::ProcessUntil([&] { return host.CurrentUrl() == store.Url("/host.html?opened"); })) << host.CurrentUrl();
    EXPECT_EQ(QApplication::topLevelWidgets().size(), windows);
}

// Nothing of ours runs while a function call waits: a posted message, one sent from another
// thread, a window timer and a click the page reports during the call all come after it, the
// messages in their order.
TEST_F(WebPageHostTest, NoHandlerRunsWhileAFunctionCallWaits) {
    bool calling = false;
    struct Recorder : gui::Window {
        const bool* calling = nullptr;
        std::vector<std::uint32_t> messages;
        bool while_calling = false;
        gui::LRESULT WindowProc(std::uint32_t message, gui::WPARAM wparam, gui::LPARAM) override {
            while_calling |= *calling;
            if (message == platform::WM_TIMER) KillTimer(wparam);
            messages.push_back(message);
            return message + 1;
        }
    } window;
    window.calling = host.calling = &calling;
    constexpr std::uint32_t kPosted = platform::WM_USER + 1, kSent = platform::WM_USER + 2;
    gui::PostMessage(&window, kPosted, 0, 0);
    window.SetTimer(7, 1);
    gui::LRESULT answer = 0;
    ClickOn("noid");  // the page takes input
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return host.clicks.size() == 1; }));
    const QPoint download = testsupport::ElementCentre(host.View(), "download");
    calling = true;
    std::thread sender([&] { answer = gui::SendMessage(&window, kSent, 0, 0); });
    // The user's click is reported while the call below waits: the page handles it first.
    QTest::mouseClick(Page(), Qt::LeftButton, {}, download);
    EXPECT_EQ(Text(host.CallFunction("busy", {"400"})), "done");
    calling = false;
    ASSERT_TRUE(testsupport::ProcessUntil([&] { return window.messages.size() == 3 && host.clicks.size() == 2; }));
    sender.join();
    EXPECT_EQ(answer, kSent + 1);
    EXPECT_FALSE(window.while_calling);
    EXPECT_FALSE(host.clicked_while_calling);
    std::erase(window.messages, platform::WM_TIMER);
    EXPECT_EQ(window.messages, (std::vector<std::uint32_t>{kPosted, kSent}));
}

// Asking the channel to delete the bridge object (QObject's deleteLater is published with it)
// changes nothing: clicks are still reported.
TEST_F(WebPageHostTest, TheBridgeObjectOutlivesADeleteRequest) {
    QWebEnginePage* page = host.View()->page();
    page->runJavaScript("new QWebChannel(qt.webChannelTransport, function (channel) {"
                        " channel.objects.bridge.deleteLater(function () { window.__deleteAnswered = true; }); });",
                        QWebEngineScript::ApplicationWorld);
    auto answered = std::make_shared<bool>(false);
    ASSERT_TRUE(testsupport::ProcessUntil([&] {
        page->runJavaScript("window.__deleteAnswered === true", QWebEngineScript::ApplicationWorld,
                            [answered](const QVariant& value) { *answered = value.toBool(); });
        return *answered;
    }));
    ClickOn("download");
    EXPECT_TRUE(testsupport::ProcessUntil([&] { return host.clicks.size() == 1; }));
}

}  // namespace
