#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/Window.h"

class QUrl;
class QWebChannel;
class QWebEngineView;

namespace gui {

class WebBridgeObject;

// A key as the page would get it: WM_KEYDOWN, WM_KEYUP, or WM_SYSKEYDOWN / WM_SYSKEYUP while
// Alt is held, the Windows key code, and the modifiers held at that moment.
struct WebKey {
    std::uint32_t message = 0;
    WPARAM key = 0;
    bool ctrl = false;
    bool alt = false;
};

// Web pages are shown by a separate renderer that Qt sets up once, before the application
// object: programs and test mains with web pages call this first. As root the renderer runs
// without its sandbox (it refuses to start otherwise); that is said on the diagnostics sink.
void PrepareWebPages();

// A child window showing a web page, without scroll bars or context menu. Its owner decides on
// every key before the page sees it, hears of each finished load, calls functions of the
// page's own script, and hears of clicks on DIV elements through a bridge that lives only in a
// script world of ours: the page's own scripts never reach native code. Documents the owner
// does not trust get neither the bridge's reports nor script calls.
class WebPageHost : public Window {
public:
    static constexpr int kScriptWaitMs = 5000;

    explicit WebPageHost(QWidget* parent = nullptr);
    ~WebPageHost() override;

    void Navigate(const std::string& url);
    // Shows this HTML under an address that is neither http nor https.
    void ShowHtml(const std::string& html);
    std::string CurrentUrl() const;
    // The bridge of the current document listens (clicks before that are not reported).
    bool BridgeReady() const { return bridgeReady_; }
    // Calls the page's function `name` with the texts as arguments (handed over as JSON data)
    // and waits at most wait_ms: its return value as JSON text ("null" for none), or nothing
    // when the document is not trusted, the function is missing or threw, or no answer came.
    // Messages are held meanwhile: no handler runs before it returns.
    std::optional<std::string> CallFunction(const std::string& name, const std::vector<std::string>& arguments,
                                            int wait_ms = kScriptWaitMs);
    QWebEngineView* View() const { return view_; }

protected:
    // True: the page never sees the key.
    virtual bool FilterKey(const WebKey& key) {
        (void)key;
        return false;
    }
    virtual void OnLoadFinished(const std::string& url, bool ok) {
        (void)url;
        (void)ok;
    }
    // The renderer of the page ended abnormally: the view shows nothing until the next load.
    virtual void OnRendererGone() {}
    // A click whose target is a DIV of a trusted document: its class attribute's text and its
    // "appid" attribute (nothing when it has none).
    virtual void OnDivClick(const std::string& class_name, const std::optional<std::string>& appid) {
        (void)class_name;
        (void)appid;
    }
    // Whether the document at this address may report clicks and get script calls: every
    // owner decides.
    virtual bool TrustsDocument(const QUrl& url) const = 0;

    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    friend class WebBridgeObject;
    void DivClicked(const std::string& class_name, const std::optional<std::string>& appid, const QUrl& document);
    void WatchKeysOf(QObject* object);

    QWebEngineView* view_ = nullptr;
    QWebChannel* channel_ = nullptr;
    bool bridgeReady_ = false;
};

}  // namespace gui
