#include "apkinspect/ResourceValues.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>

namespace apkinspect {
namespace {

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

struct DensityAndVersion {
    int density = 0, version = 0;
};

// The density and version of a configuration that sets nothing else; nothing for one that does.
std::optional<DensityAndVersion> DensityAndVersionOf(std::string_view config) {
    constexpr std::pair<std::string_view, int> kNamed[] = {{"ldpi", 120},   {"mdpi", 160},    {"tvdpi", 213},   {"hdpi", 240},    {"xhdpi", 320},
                                                           {"xxhdpi", 480}, {"xxxhdpi", 640}, {"anydpi", 0xfffe}, {"nodpi", 0xffff}};
    DensityAndVersion key;
    if (config == "(default)") return key;
    for (std::size_t at = 0; at <= config.size();) {
        const std::size_t dash = std::min(config.find('-', at), config.size());
        const std::string_view word = config.substr(at, dash - at);
        at = dash + 1;
        const auto named = std::find_if(std::begin(kNamed), std::end(kNamed), [word](const auto& pair) { return pair.first == word; });
        const auto number_of = [](std::string_view digits, int& number) {
            return !digits.empty() && std::from_chars(digits.data(), digits.data() + digits.size(), number).ptr == digits.data() + digits.size();
        };
        if (named != std::end(kNamed)) key.density = named->second;
        else if (word.ends_with("dpi") && number_of(word.substr(0, word.size() - 3), key.density)) continue;
        else if (!(word.starts_with('v') && number_of(word.substr(1), key.version))) return std::nullopt;
    }
    return key;
}

// Whether a value of density and version `a` is taken over one of `b` for a screen of the
// default density: any density first; else, of two densities on one side of the default, the
// nearer; of one above and one below, the one above unless scaling the one below up costs the
// platform less ((2 low - default) high > default squared).
bool BetterAtDefaultDensity(const DensityAndVersion& a, const DensityAndVersion& b) {
    constexpr int kAny = 0xfffe, kDefault = 160;
    const int mine = a.density ? a.density : kDefault, other = b.density ? b.density : kDefault;
    if (mine == other) return a.version > b.version;
    if (mine == kAny || other == kAny) return mine == kAny;
    const int high = std::max(mine, other), low = std::min(mine, other);
    const bool mine_higher = mine == high;
    if (kDefault >= high) return mine_higher;
    if (low >= kDefault) return !mine_higher;
    return ((2 * low) - kDefault) * high > kDefault * kDefault ? !mine_higher : mine_higher;
}

}  // namespace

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

std::string LabelValueForLocale(const std::vector<ResourceValue>& values, std::string_view id, std::string_view locale) {
    for (const std::string_view wanted : {locale, std::string_view("en-US")})
        if (std::string text = ValueForLocale(values, id, wanted); !text.empty()) return text;
    for (const auto& value : values)
        if (value.id == id && value.config == "(default)") return value.text;
    return {};
}

std::string ValueAtDefaultDensity(const std::vector<ResourceValue>& values, std::string_view id) {
    const ResourceValue* best = nullptr;
    DensityAndVersion best_key;
    for (const auto& value : values) {
        if (value.id != id) continue;
        const auto key = DensityAndVersionOf(value.config);
        if (!key || (best && !BetterAtDefaultDensity(*key, best_key))) continue;
        best = &value;
        best_key = *key;
    }
    return best ? best->text : std::string();
}

}  // namespace apkinspect
