// The sample language plug-in "Rivudoze.so" with its file "refresher.lan": one text per line,
// "<number>=<text>" in UTF-8, "\n" in a text standing for a line break; lines starting with
// '#' and lines without '=' are skipped. A number given twice keeps its last text.
#include <deque>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "updater/RivudozeApi.h"

namespace {

// Every text handed out stays valid while the module lives, also after a reload: texts go
// into a pool that only grows.
struct Texts {
    std::mutex lock;
    std::deque<std::string> pool;
    std::map<int32_t, const char*> byNumber;
};

Texts& TheTexts() {
    static Texts texts;
    return texts;
}

std::string Unescaped(const std::string& text) {
    std::string out;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text[at] == '\\' && at + 1 < text.size() && text[at + 1] == 'n') {
            out += '\n';
            ++at;
        } else {
            out += text[at];
        }
    }
    return out;
}

int32_t LoadLanguage(const char* path) {
    if (!path) return 1;
    std::ifstream file(path);
    if (!file) return 1;
    std::map<int32_t, std::string> loaded;
    for (std::string line; std::getline(file, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const auto equals = line.find('=');
        if (line.empty() || line[0] == '#' || equals == std::string::npos) continue;
        try {
            loaded[static_cast<int32_t>(std::stol(line.substr(0, equals)))] = Unescaped(line.substr(equals + 1));
        } catch (...) {
            continue;  // not a number
        }
    }
    auto& texts = TheTexts();
    std::lock_guard guard(texts.lock);
    texts.byNumber.clear();
    for (auto& [number, text] : loaded) texts.byNumber[number] = texts.pool.emplace_back(std::move(text)).c_str();
    return 0;
}

const char* GetText(int32_t number, int32_t) {
    auto& texts = TheTexts();
    std::lock_guard guard(texts.lock);
    const auto found = texts.byNumber.find(number);
    return found == texts.byNumber.end() ? "" : found->second;
}

RivudozeApi kInterface = {LoadLanguage, GetText};

}  // namespace

extern "C" __attribute__((visibility("default"))) void* GetInterface(const char* id) {
    return id && std::string(id) == RIVUDOZE_INTERFACE_ID ? &kInterface : nullptr;
}
