// The companion's app-list reply file as a tablet may send it: every app walked, and the
// simple list built from the same file names the same apps in the same order as JSON that
// reads back to those names and versions.
#include <json/json.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "devicelink/AppListReply.h"
#include "tests/fuzz/FuzzSupport.h"

namespace {

using fuzzsupport::Require;

const std::string& ReplyPath() {
    static const std::string path = fuzzsupport::ScratchPath("applist.xml");
    return path;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::WriteFile(ReplyPath(), fuzzsupport::Text(data, size));
    devicelink::AppListReader reader;
    std::vector<std::string> names;
    if (reader.Open(ReplyPath())) {
        devicelink::AppEntry entry;
        while (reader.Next(entry)) {
            Require(entry.packageName != devicelink::kCompanionPackage, "the companion is never listed");
            Require(entry.icon.size() <= devicelink::kIconBufferBytes && entry.icon.size() <= size, "an icon fits its limit and its text");
            names.push_back(entry.packageName);
        }
    }

    const std::optional<std::string> json = devicelink::AppSimpleListJson(ReplyPath());
    if (!json) return 0;
    Json::CharReaderBuilder builder;
    builder["collectComments"] = false;
    const std::unique_ptr<Json::CharReader> parser(builder.newCharReader());
    Json::Value list;
    std::string errors;
    Require(parser->parse(json->data(), json->data() + json->size(), &list, &errors), "the simple list is JSON");
    Require(list.isArray() && list.size() == names.size(), "the simple list has every listed app");
    for (Json::ArrayIndex index = 0; index < list.size(); ++index) {
        const Json::Value& app = list[index];
        Require(app.isObject() && app.size() == 2 && app["packageName"].isString() && app["packageVersion"].isUInt(),
                "each app is its name and version");
        Require(app["packageName"].asString() == names[index], "names come back as the reply has them, in order");
    }
    return 0;
}
