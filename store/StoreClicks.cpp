#include "store/StoreClicks.h"

namespace store {
namespace {

int DefaultPort(const QUrl& url) { return url.port(url.scheme() == "https" ? 443 : 80); }

}  // namespace

StoreClick StoreClickOf(const std::string& class_name, const std::optional<std::string>& appid) {
    if (class_name.find("reload_webpage") != std::string::npos) return {StoreClick::kReload, {}};
    if (class_name.find("install-pkg-button") == std::string::npos || !appid) return {};
    return {StoreClick::kDownload, *appid};
}

bool SameOrigin(const QUrl& a, const QUrl& b) {
    return a.scheme() == b.scheme() && a.host() == b.host() && DefaultPort(a) == DefaultPort(b) && (a.scheme() == "http" || a.scheme() == "https");
}

}  // namespace store
