#pragma once

#include <QUrl>

#include <optional>
#include <string>

namespace store {

// What a click on a DIV of a store page asks for: its class attribute decides, a download
// needs the DIV's "appid".
struct StoreClick {
    enum Kind { kNone, kReload, kDownload } kind = kNone;
    std::string appid;
};
StoreClick StoreClickOf(const std::string& class_name, const std::optional<std::string>& appid);

// The same http or https origin: scheme, host and port (the scheme's own when none is given).
bool SameOrigin(const QUrl& a, const QUrl& b);

}  // namespace store
