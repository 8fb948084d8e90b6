// The store page bridge's click reports, whatever a page puts in them: the class names and
// app ids of DIVs and the document address. A download click's app id travels to the store
// as one query value of the store's own address, never as more of the address.
#include <fuzzer/FuzzedDataProvider.h>

#include <QByteArray>
#include <QUrl>
#include <QUrlQuery>

#include <cstdint>
#include <optional>
#include <string>

#include "store/StoreClicks.h"
#include "storeclient/StoreClient.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using fuzzsupport::Require;

constexpr const char* kServer = "http://127.0.0.1:8080";
constexpr const char* kApi = "/api/getAppInfo";

void CheckTrust(const std::string& document) {
    const QUrl store(QString::fromStdString(std::string(kServer) + "/store/game.html"));
    const QUrl page(QString::fromStdString(document));
    if (!store::SameOrigin(page, store)) return;
    Require(page.host() == store.host() && page.port(80) == 8080 && page.scheme() == "http", "a trusted document is of the store's origin");
}

void CheckAddress(const std::string& appid) {
    const std::string address = storeclient::StoreAppInfoAddress(kServer, kApi, appid);
    const QUrl url(QString::fromStdString(address), QUrl::StrictMode);
    Require(url.isValid() && url.host() == "127.0.0.1" && url.port() == 8080 && url.path() == kApi, "the address stays the store's");
    const QUrlQuery query(url);
    const auto items = query.queryItems(QUrl::FullyEncoded);
    Require(items.size() == 1 && items[0].first == "appid", "the app id is the one query value");
    Require(QByteArray::fromPercentEncoding(items[0].second.toLatin1()).toStdString() == appid, "the store gets the app id as clicked");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const std::string class_name = input.ConsumeRandomLengthString(256);
    const std::optional<std::string> appid = input.ConsumeBool() ? std::optional(input.ConsumeRandomLengthString(256)) : std::nullopt;
    const std::string document = input.ConsumeRemainingBytesAsString();

    CheckTrust(document);
    const store::StoreClick click = store::StoreClickOf(class_name, appid);
    Require(click.kind != store::StoreClick::kDownload || (appid && click.appid == *appid), "a download is of the DIV's own app id");
    if (appid) CheckAddress(*appid);
    return 0;
}
