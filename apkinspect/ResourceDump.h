#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace apkinspect {

// One value of `aapt dump --values resources`: a resource's id ("0x7f020000"), the
// configuration it holds for ("xxhdpi-v4", "zh-rCN", "(default)") and its text (a file path or
// a string); values that are no text are left out.
struct ResourceValue {
    std::string id, config, text;
};
std::vector<ResourceValue> ReadResourceValues(std::string_view dump);

// The id of the resource one of whose values is this text (an icon's file path as badging
// names it); empty for none.
std::string ResourceIdOf(const std::vector<ResourceValue>& values, std::string_view text);

// Among the values of this resource, the raster file (PNG, WebP, JPEG) of the densest
// configuration; empty for none.
std::string DensestRaster(const std::vector<ResourceValue>& values, std::string_view id);

// The value of this resource for a locale ("zh-CN": the "zh-rCN" configuration, else "zh");
// empty for none.
std::string ValueForLocale(const std::vector<ResourceValue>& values, std::string_view id, std::string_view locale);

// The resource id the application's label names in `aapt dump xmltree <apk>
// AndroidManifest.xml` ("A: android:label(0x01010001)=@0x7f030000"); empty when it is a plain
// text or missing.
std::string ManifestLabelId(std::string_view tree);

}  // namespace apkinspect
