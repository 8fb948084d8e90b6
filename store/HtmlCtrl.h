#pragma once

#include <QPointer>

#include <optional>
#include <string>
#include <vector>

#include "platform/Waitable.h"
#include "platform/gui/WebPageHost.h"
#include "platform/gui/Window.h"
#include "storeclient/AppInfoLookups.h"

namespace store {

// A store page: a page of the store server inside the main window. Its download buttons
// (DIVs of class "install-pkg-button" with an "appid") queue packages through the main
// window (1224); the program tells the page what is installed through its script functions.
// Only documents of the store's own origin and the built-in error page are trusted with
// either direction.
class CHtmlCtrl : public gui::WebPageHost {
public:
    static constexpr int kNotLoaded = 190;
    static constexpr int kLoadWaitMs = 100;

    // `page_kind` 0 game centre, 1 app market; `address` the store page's (its origin is the
    // store's).
    CHtmlCtrl(std::int32_t page_kind, gui::Window* main_window, const std::string& address, QWidget* parent = nullptr);

    void Open();
    // Brings the store's own page back when the page is elsewhere (a site a link led to) or
    // shows the error page (then the store page that failed is tried again); false when the
    // store's page is shown and nothing was done.
    bool ReturnToStore();
    // 1 when the page has the function and it ran, else 0; its return value as JSON text.
    int CallScript(const std::string& name, const std::vector<std::string>& arguments, std::string* result = nullptr);
    // "clearInstalledPkgs", then "initInstalledPkgs" with the list: once per completed load of
    // a store document; 190 (nothing called) when no load completed since the last push. The
    // list is kept: the next store document to complete gets it then.
    int PushInstalledList(const std::string& list_text);

    std::int32_t PageKind() const { return pageKind; }
    const std::string& ReloadUrl() const { return reloadUrl; }
    bool ShowingErrorPage() const { return showingErrorPage_; }
    // A click's store lookup has not ended yet (a click on the same app meanwhile is that click).
    bool LookingUp() const { return lookups_.Busy(); }
    platform::Event& LoadedEvent() { return loadedEvent; }

protected:
    bool FilterKey(const gui::WebKey& key) override;
    void OnLoadFinished(const std::string& url, bool ok) override;
    void OnRendererGone() override;
    void OnDivClick(const std::string& class_name, const std::optional<std::string>& appid) override;
    bool TrustsDocument(const QUrl& url) const override;

private:
    void Navigate2(const std::string& url);
    void ShowErrorPage();
    int CallInstalledList();

    std::string reloadUrl;
    platform::Event loadedEvent{false};  // auto-reset
    const std::int32_t pageKind;
    gui::Window* main_window_;
    const std::string address_;
    bool showingErrorPage_ = false;
    std::string installedList_;  // the last pushed
    storeclient::AppInfoLookups lookups_{[self = QPointer<CHtmlCtrl>(this)](std::function<void()> call) {
        gui::PostCall(self, [call = std::move(call)](CHtmlCtrl&) { call(); });
    }};
};

}  // namespace store
