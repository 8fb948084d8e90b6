// The store server's reply about an app, as any server may send it; then the bytes as the
// three texts of a well-formed reply, which must come back unchanged.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/TextCodec.h"
#include "storeclient/StoreClient.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using fuzzsupport::Require;

// The three texts from the input: cut at its first two NULs.
std::string_view Piece(std::string_view& rest) {
    // Without a NUL the whole rest is the piece and nothing remains, so later pieces are empty.
    const auto cut = rest.find('\0');
    const std::string_view piece = rest.substr(0, cut);
    rest.remove_prefix(cut == std::string_view::npos ? rest.size() : cut + 1);
    return piece;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view reply = fuzzsupport::Text(data, size);
    storeclient::StoreAppInfo info;
    const int result = storeclient::ReadStoreAppInfo(reply, info);
    Require(result == 0 || result == storeclient::kStoreReplyError || result == storeclient::kStoreReplyNotJson, "one of the three answers");
    // The word counts anywhere in the raw bytes, even inside a longer word or in a reply that is
    // not JSON.
    Require((result == storeclient::kStoreReplyError) == (reply.find("error") != std::string_view::npos), "a reply naming an error is one");
    if (result == 0) {
        Require(info.packUrl.ends_with("?clientId=3"), "the package address carries the client");
        // The 11 is the length of "?clientId=3", which the reader adds to the package address.
        Require(info.appName.size() <= size && info.boxPicUrl.size() <= size && info.packUrl.size() <= size + 11,
                "no text is longer than the reply");
    }

    std::string_view rest = reply;
    // The order matters, as each call moves rest past its NUL. The picture keeps further NULs:
    // "a", "b" and "c\0d" come from "a\0b\0c\0d".
    const std::string_view pack = Piece(rest), name = Piece(rest), picture = rest;
    const std::string wellFormed = R"({"result":"ok","info":{"packUrl":")" + platform::JsonEscape(pack) + R"(","appName":")" +
                                   platform::JsonEscape(name) + R"(","boxPicUrl":")" + platform::JsonEscape(picture) + "\"}}";
    // A fresh record, so nothing from the first read can pass for a text of this one.
    storeclient::StoreAppInfo again;
    const int second = storeclient::ReadStoreAppInfo(wellFormed, again);
    // The fixed parts never hold the word, but the three texts may. The search runs over the reply
    // as built, since that is what the reader is given.
    if (wellFormed.find("error") != std::string::npos) {
        Require(second == storeclient::kStoreReplyError, "a reply naming an error is one");
    } else {
        Require(second == 0, "a well-formed reply is read");
        Require(again.packUrl == std::string(pack) + "?clientId=3" && again.appName == name && again.boxPicUrl == picture,
                "the texts come back as sent");
    }
    return 0;
}
