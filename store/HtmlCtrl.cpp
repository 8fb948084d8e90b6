#include "store/HtmlCtrl.h"

#include <QFile>
#include <QUrl>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "pagebase/AppMessages.h"
#include "platform/Diagnostics.h"
#include "store/StoreClicks.h"
#include "storeclient/StoreClient.h"
#include "usage/Statistics.h"

namespace store {
namespace {

constexpr const char* kErrorPageResource = ":/store/error-page.html";
const QUrl kErrorPageAddress("about:blank");

bool IsKeyMessage(std::uint32_t message) {
    return message == platform::WM_KEYDOWN || message == platform::WM_KEYUP || message == platform::WM_SYSKEYDOWN ||
           message == platform::WM_SYSKEYUP;
}

}  // namespace

CHtmlCtrl::CHtmlCtrl(std::int32_t page_kind, gui::Window* main_window, const std::string& address, QWidget* parent)
    : WebPageHost(parent), pageKind(page_kind), main_window_(main_window), address_(address) {
    // A failed load shows our error page, never the engine's own.
    View()->settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
}

void CHtmlCtrl::Open() { Navigate2(address_); }

bool CHtmlCtrl::ReturnToStore() {
    const auto of_store = [this](const std::string& url) { return SameOrigin(QUrl(QString::fromStdString(url)), QUrl(QString::fromStdString(address_))); };
    if (showingErrorPage_) {
        Navigate2(of_store(reloadUrl) ? reloadUrl : address_);
        return true;
    }
    if (of_store(CurrentUrl())) return false;
    Navigate2(address_);
    return true;
}

void CHtmlCtrl::Navigate2(const std::string& url) {
    // Cleared before the load starts: while it is set, OnLoadFinished ignores success and failure
    // alike, and a reload from the error page would go unnoticed.
    showingErrorPage_ = false;
    if (url.empty()) {
        OnLoadFinished(url, false);  // nothing to load is a failed load
        return;
    }
    Navigate(url);
}

void CHtmlCtrl::ShowErrorPage() {
    QFile page(kErrorPageResource);
    if (!page.open(QIODevice::ReadOnly)) {
        platform::OutputDebugString("The error page is missing from the program\n");
        return;
    }
    // Set before the HTML is loaded, so that the error page's own finish neither signals
    // loadedEvent nor overwrites reloadUrl.
    showingErrorPage_ = true;
    loadedEvent.Reset();  // no store document to call any more
    ShowHtml(page.readAll().toStdString());
}

void CHtmlCtrl::OnRendererGone() {
    // With the error page up, reloadUrl already holds the address to go back to, so it stays.
    if (!showingErrorPage_) reloadUrl = CurrentUrl();
    ShowErrorPage();
}

bool CHtmlCtrl::TrustsDocument(const QUrl& url) const {
    if (showingErrorPage_) return url == kErrorPageAddress;
    return SameOrigin(url, QUrl(QString::fromStdString(address_)));
}

bool CHtmlCtrl::FilterKey(const gui::WebKey& key) {
    if (!IsKeyMessage(key.message)) return false;
    // F5 refreshes, and from a site a link led to it brings the store back.
    if (key.key == platform::VK_F5) {
        if (key.message == platform::WM_KEYDOWN && !ReturnToStore()) Navigate2(CurrentUrl());
        return true;
    }
    if ((key.key >= platform::VK_F1 && key.key <= platform::VK_F12) || key.key == platform::VK_HELP || key.key == platform::VK_ESCAPE) {
        platform::OutputDebugString("Function key ignored\r\n");
        return true;
    }
    if (key.ctrl && (key.key == 'N' || key.key == 'P' || key.key == 'D')) {
        platform::OutputDebugString(std::string("Ctrl-") + static_cast<char>(key.key) + " ignored\r\n");
        return true;
    }
    if (key.alt && (key.key == platform::VK_LEFT || key.key == platform::VK_RIGHT)) {
        platform::OutputDebugString(key.key == platform::VK_LEFT ? "Atl-Left ignored\r\n" : "Atl-Right ignored\r\n");
        return true;
    }
    return false;
}

void CHtmlCtrl::OnLoadFinished(const std::string& url, bool ok) {
    gui::PostMessage(main_window_, pagebase::kMsgStorePageLoaded, 0, 0);
    if (!ok) {
        if (showingErrorPage_) return;
        reloadUrl = url;
        ShowErrorPage();
        return;
    }
    if (url.find("http") == std::string::npos || showingErrorPage_) return;
    loadedEvent.Set();
    // A list that came before this document gets to it now (and uses up this load).
    if (!installedList_.empty() && platform::WaitFor(loadedEvent, 0)) CallInstalledList();
}

void CHtmlCtrl::OnDivClick(const std::string& class_name, const std::optional<std::string>& appid) {
    const StoreClick click = StoreClickOf(class_name, appid);
    if (click.kind == StoreClick::kReload) {
        platform::OutputDebugString("reload_webpage\n");
        Navigate2(reloadUrl);
        return;
    }
    if (click.kind != StoreClick::kDownload) return;
    // Asked on a worker: a slow store never freezes the program, and clicks on the app
    // while its lookup runs are the one click.
    lookups_.Start(click.appid, click.appid, [this](int result, const storeclient::StoreAppInfo& found) {
        if (result != 0) return;
        usage::SendStatEvent(pageKind == 0 ? "StartDldGame" : "StartDldApp");
        storeclient::StoreAppInfo info = found;
        info.apkType = pageKind;
        gui::SendMessage(main_window_, pagebase::kMsgStoreDownload, 0, reinterpret_cast<gui::LPARAM>(&info));
    });
}

int CHtmlCtrl::CallScript(const std::string& name, const std::vector<std::string>& arguments, std::string* result) {
    const auto value = CallFunction(name, arguments);
    if (!value) return 0;
    if (result) *result = *value;
    return 1;
}

int CHtmlCtrl::PushInstalledList(const std::string& list_text) {
    // Stored before the wait, so that after a timeout OnLoadFinished still has the list for the
    // next document.
    installedList_ = list_text;
    if (!platform::WaitFor(loadedEvent, kLoadWaitMs)) return kNotLoaded;
    return CallInstalledList();
}

// Clears first so the new list replaces the old one; only the second call's result is returned.
int CHtmlCtrl::CallInstalledList() {
    CallScript("clearInstalledPkgs", {});
    return CallScript("initInstalledPkgs", {installedList_});
}

}  // namespace store
