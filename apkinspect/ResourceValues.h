#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace apkinspect {

// One text value of a resource table: a resource's id ("0x7f020000"), the configuration it
// holds for in aapt's notation ("xxhdpi-v4", "zh-rCN", "(default)") and its text (a file
// path or a string).
struct ResourceValue {
    std::string id, config, text;
    bool operator==(const ResourceValue&) const = default;
};

// The id of the resource one of whose values is this text (an icon's file path); empty for
// none.
std::string ResourceIdOf(const std::vector<ResourceValue>& values, std::string_view text);

// Among the values of this resource, the raster file (PNG, WebP, JPEG) of the densest
// configuration; empty for none.
std::string DensestRaster(const std::vector<ResourceValue>& values, std::string_view id);

// The value of this resource for a locale ("zh-CN": the "zh-rCN" configuration, else "zh");
// empty for none.
std::string ValueForLocale(const std::vector<ResourceValue>& values, std::string_view id, std::string_view locale);

// The label a tablet of this locale shows: its locale's or language's value, else the one
// aapt names when asked without a locale (the en-US or the default value); empty for none.
std::string LabelValueForLocale(const std::vector<ResourceValue>& values, std::string_view id, std::string_view locale);

// The value aapt names for this resource at the default density (160 dpi): among the values
// that differ only by density and platform version, one for any density first, else the
// density the platform would scale best (down rather than up), the newest version among
// equals; empty for none.
std::string ValueAtDefaultDensity(const std::vector<ResourceValue>& values, std::string_view id);

}  // namespace apkinspect
