#include "tools/storeserver/SampleStore.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/ProfileFile.h"

namespace storeserver {
namespace {

constexpr const char* kIconEntry = "res/drawable/ic.png";

// A file that cannot be opened gives an empty string, the same as an empty file, so callers need
// no separate error path.
std::string ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// Reads `count` bytes as a little-endian number, starting from the highest: bytes 34 12 (hex) with
// count 2 give 0x12, then 0x1234. The caller must make sure that `at + count` lies inside the
// string. The cast to unsigned char keeps bytes above 0x7f from being sign-extended into the
// value.
std::uint32_t Little(const std::string& bytes, std::size_t at, int count) {
    std::uint32_t value = 0;
    for (int i = count - 1; i >= 0; --i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// The icon of a test APK: aapt stores PNG entries uncompressed, so the bytes are read from the
// entry's local header on (nothing when the entry is missing or compressed).
std::string StoredEntry(const std::string& archive, const std::string& name) {
    // A ZIP local header has 30 fixed bytes before the name, so the bound keeps the field reads
    // below inside the archive. The scan goes from signature to signature and does not use the
    // central directory.
    for (std::size_t at = archive.find("PK\3\4"); at != std::string::npos && at + 30 <= archive.size(); at = archive.find("PK\3\4", at + 4)) {
        const std::uint32_t name_length = Little(archive, at + 26, 2), extra = Little(archive, at + 28, 2);
        // Compares the entry's whole name, so an entry that merely starts with the wanted name
        // does not match.
        if (archive.compare(at + 30, name_length, name) != 0) continue;
        if (Little(archive, at + 8, 2) != 0) return {};
        // The data follows the name and the extra field: a header at 0 with a 19-byte name and 5
        // extra bytes puts it at 54. For a stored entry the compressed size read here is also the
        // real size.
        const std::size_t data = at + 30 + name_length + extra, size = Little(archive, at + 18, 4);
        // An entry that claims to run past the end of the archive counts as missing.
        return data + size <= archive.size() ? archive.substr(data, size) : std::string();
    }
    return {};
}

std::string Escaped(const std::string& text, bool json) {
    std::string out;
    for (const char c : text) {
        // In JSON mode the backslash is added here and the character itself by the last branch
        // below, so a"b becomes a\"b; in HTML mode it becomes a&quot;b.
        if (json && (c == '"' || c == '\\')) out += '\\';
        if (!json && c == '&') out += "&amp;";
        else if (!json && c == '<') out += "&lt;";
        else if (!json && c == '"') out += "&quot;";
        else out += c;
    }
    return out;
}

// Returns the decoded value of `key`, or an empty string when the key is absent, so callers cannot
// tell absent from empty. When a key is repeated the last one wins.
std::string QueryValue(const std::string& target, const std::string& key) {
    const auto query = target.find('?');
    if (query == std::string::npos) return {};
    std::string value;
    for (std::size_t at = query + 1; at < target.size();) {
        // Without a further '&' find gives npos, which min turns into the end of the target; `at`
        // then passes the end and the loop stops.
        const auto end = std::min(target.find('&', at), target.size());
        // For "/api/getApp?appid=101" and "appid", at is 12 and end is 21, so the value starts at
        // 18 and has 21 - 12 - 5 - 1 = 3 characters.
        if (target.compare(at, key.size() + 1, key + "=") == 0) value = target.substr(at + key.size() + 1, end - at - key.size() - 1);
        at = end + 1;
    }
    std::string decoded;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Only a '%' with two hex digits after it is decoded ("%41" gives "A"); a cut or malformed
        // escape stays in the text as it is.
        if (value[i] == '%' && i + 2 < value.size() && std::isxdigit(static_cast<unsigned char>(value[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(value[i + 2]))) {
            decoded += static_cast<char>(std::strtol(value.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            decoded += value[i] == '+' ? ' ' : value[i];
        }
    }
    return decoded;
}

}  // namespace

// Built on first use and constant afterwards, so handler threads read it without a lock.
const std::vector<SampleStore::App>& SampleStore::Catalogue() {
    static const std::vector<App> apps = {
        {"101", "国际象棋", "chess.apk", "com.example.chess", 0},
        {"102", "画板", "paint.apk", "com.example.paint", 0},
        {"103", "Large Game", "large.apk", "com.example.large", 0},
        {"201", "Notes", "notes.apk", "com.ruroz.notes", 1},
        {"202", "Maps", "maps.apk", "com.example.maps", 1},
        {"203", "天气 预报", "locales.apk", "com.example.weather", 1},
        {"204", "Atlas", "atlas.apk", "com.example.atlas", 1},
    };
    return apps;
}

SampleStore::SampleStore(StoreServer& server, const std::string& apk_dir) : base_(server.Url("")) {
    const std::string sample = STORE_SAMPLE_DIR;
    for (const char* file : {"store.js", "store.css", "elsewhere.html"}) server.AddFile(std::string("/store/") + file, sample + "/" + file);
    for (const int kind : {0, 1}) {
        const std::string page = Page(kind);
        server.AddHandler(kind == 0 ? "/store/game.html" : "/store/app.html",
                          [page](const std::string&, const std::string&) { return Reply{200, "text/html; charset=utf-8", page}; });
    }
    for (const App& app : Catalogue()) {
        const std::string apk = apk_dir + "/" + app.file;
        server.AddFile("/apk/" + app.file, apk);
        std::error_code error;
        state_->sizes[app.appid] = static_cast<std::int64_t>(std::filesystem::file_size(apk, error));
        const std::string icon = StoredEntry(ReadAll(apk), kIconEntry);
        server.AddHandler("/icon/" + app.appid + ".png", [icon](const std::string&, const std::string&) {
            return icon.empty() ? Reply{404, "text/plain", "no icon"} : Reply{200, "image/png", icon};
        });
    }
    server.AddHandler("/api/getApp", [base = base_, state = state_](const std::string& target, const std::string&) {
        return Query(base, *state, target);
    });
    server.AddHandler("/store/loaded", [state = state_](const std::string&, const std::string&) {
        std::lock_guard guard(state->lock);
        ++state->loaded;
        return Reply{200, "text/plain", ""};
    });
    server.AddHandler("/stat", [state = state_](const std::string&, const std::string& body) {
        std::lock_guard guard(state->lock);
        state->statistics.push_back(body);
        return Reply{200, "application/json", R"({"result":"ok"})"};
    });
}

std::string SampleStore::Page(int kind) {
    std::string html = std::string("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>") + (kind == 0 ? "游戏中心" : "应用市场") +
                       "</title><link rel=\"stylesheet\" href=\"store.css\"><script src=\"store.js\"></script></head><body>"
                       "<div class=\"bar\">" +
                       (kind == 0 ? "游戏中心 <a id=\"other-page\" href=\"app.html\">应用市场</a>" : "应用市场 <a id=\"other-page\" href=\"game.html\">游戏中心</a>") +
                       "<a id=\"elsewhere\" href=\"#\">另一个网站</a></div><div class=\"cards\">";
    // Marks the page's first card, whose button alone gets a nested span: app 101 on the game
    // page, 201 on the other.
    bool first = true;
    for (const App& app : Catalogue()) {
        if (app.kind != kind) continue;
        // Only the display name is escaped; package and appid go in as they are, so catalogue
        // entries must keep them free of markup characters.
        html += "<div class=\"card\" data-package=\"" + app.package + "\"><img src=\"/icon/" + app.appid + ".png\"><div class=\"name\">" +
                Escaped(app.name, false) + "</div><div class=\"mark\"></div><div id=\"download-" + app.appid +
                "\" class=\"btn install-pkg-button\" appid=\"" + app.appid + "\">下载" +
                (first ? "<span id=\"span-" + app.appid + "\"> ↓</span>" : std::string()) + "</div></div>";
        first = false;
    }
    // A button the store has no package for yet: no appid.
    html += "<div class=\"card\"><div class=\"name\">敬请期待</div><div id=\"no-appid\" class=\"btn install-pkg-button\">预约</div></div>";
    return html + "</div></body></html>";
}

Reply SampleStore::Query(const std::string& base, State& state, const std::string& target) {
    ApiMode mode;
    {
        std::lock_guard guard(state.lock);
        mode = state.mode;
    }
    if (mode == ApiMode::Error) return {200, "application/json", R"({"result":"error","message":"store unavailable"})"};
    if (mode == ApiMode::NotJson) return {200, "text/html", "<html><body>maintenance</body></html>"};
    const std::string appid = QueryValue(target, "appid");
    for (const App& app : Catalogue())
        if (app.appid == appid)
            return {200, "application/json",
                    "{\"info\":{\"packUrl\":\"" + base + "/apk/" + app.file + "\",\"appName\":\"" + Escaped(app.name, true) +
                        "\",\"boxPicUrl\":\"" + base + "/icon/" + app.appid + ".png\",\"packageName\":\"" + app.package +
                        "\",\"packSize\":" + std::to_string(state.sizes.at(app.appid)) + "}}"};
    return {200, "application/json", R"({"result":"error","message":"unknown appid"})"};
}

void SampleStore::SetApiMode(ApiMode mode) {
    std::lock_guard guard(state_->lock);
    state_->mode = mode;
}

int SampleStore::LoadedPages() const {
    std::lock_guard guard(state_->lock);
    return state_->loaded;
}

// Returns a copy in order of arrival, so the caller can go through it while handlers add more.
std::vector<std::string> SampleStore::StatisticBodies() const {
    std::lock_guard guard(state_->lock);
    return state_->statistics;
}

void SampleStore::WriteSettings(const std::string& cfg_path) const {
    const std::pair<const char*, std::string> values[] = {
        {"Server", base_},         {"game_center", "/store/game.html"}, {"app_center", "/store/app.html"},
        {"getAPI", "/api/getApp"}, {"StatisticServer", base_},          {"StatisticAPI", "/stat"},
    };
    // Server addresses and paths are separate keys, so the reader has to join them.
    for (const auto& [key, value] : values) platform::WritePrivateProfileString("URL", key, value, cfg_path);
}

}  // namespace storeserver
