#include "apkinspect/ResourceDump.h"

#include <array>

#include "platform/TextCodec.h"

namespace apkinspect {
namespace {

std::string_view Trimmed(std::string_view text) {
    const auto start = text.find_first_not_of(" \t");
    if (start == std::string_view::npos) return {};
    const auto end = text.find_last_not_of(" \t\r");
    return text.substr(start, end + 1 - start);
}

// Densest first; the rank of a configuration is that of its first density word.
constexpr std::array<std::string_view, 8> kDensities = {"xxxhdpi", "xxhdpi", "xhdpi", "hdpi", "tvdpi", "mdpi", "ldpi", "nodpi"};

std::size_t DensityRank(std::string_view config) {
    for (std::size_t at = 0; at <= config.size();) {
        const std::size_t dash = std::min(config.find('-', at), config.size());
        const std::string_view word = config.substr(at, dash - at);
        for (std::size_t i = 0; i < kDensities.size(); ++i)
            if (word == kDensities[i]) return i;
        at = dash + 1;
    }
    return kDensities.size();  // no density: below every density
}

bool IsRaster(std::string_view path) { return path.ends_with(".png") || path.ends_with(".webp") || path.ends_with(".jpg"); }

// "zh-CN" as a resource configuration: "zh-rCN".
std::string ConfigOfLocale(std::string_view language, std::string_view region) {
    return std::string(language) + (region.empty() ? "" : "-r" + std::string(region));
}

}  // namespace

std::vector<ResourceValue> ReadResourceValues(std::string_view dump) {
    std::vector<ResourceValue> values;
    std::string config, id;
    while (!dump.empty()) {
        const std::string_view line = Trimmed(platform::TakeLine(dump));
        if (line.starts_with("config ") && line.ends_with(':')) {
            config = std::string(line.substr(7, line.size() - 8));
            id.clear();
        } else if (line.starts_with("resource 0x")) {
            id = std::string(line.substr(9, line.find(' ', 9) - 9));
        } else if ((line.starts_with("(string8) \"") || line.starts_with("(string16) \"")) && line.ends_with('"') && !id.empty()) {
            const std::size_t open = line.find('"');
            values.push_back({id, config, std::string(line.substr(open + 1, line.size() - open - 2))});
            id.clear();
        }
    }
    return values;
}

std::string ResourceIdOf(const std::vector<ResourceValue>& values, std::string_view text) {
    for (const auto& value : values)
        if (value.text == text) return value.id;
    return {};
}

std::string DensestRaster(const std::vector<ResourceValue>& values, std::string_view id) {
    const ResourceValue* best = nullptr;
    for (const auto& value : values)
        if (value.id == id && IsRaster(value.text) && (!best || DensityRank(value.config) < DensityRank(best->config))) best = &value;
    return best ? best->text : std::string();
}

std::string ValueForLocale(const std::vector<ResourceValue>& values, std::string_view id, std::string_view locale) {
    const std::string_view language = locale.substr(0, locale.find('-'));
    const std::size_t last_dash = locale.rfind('-');
    const std::string_view region = last_dash == std::string_view::npos ? std::string_view() : locale.substr(last_dash + 1);
    for (const std::string& wanted : {ConfigOfLocale(language, region), ConfigOfLocale(language, {})})
        for (const auto& value : values)
            if (value.id == id && value.config == wanted) return value.text;
    return {};
}

std::string ManifestLabelId(std::string_view tree) {
    while (!tree.empty()) {
        const std::string_view line = Trimmed(platform::TakeLine(tree));
        if (!line.starts_with("A: android:label(")) continue;
        const std::size_t at = line.find(")=@0x");
        return at == std::string_view::npos ? std::string() : std::string(line.substr(at + 3));
    }
    return {};
}

}  // namespace apkinspect
