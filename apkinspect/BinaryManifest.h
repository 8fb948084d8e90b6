#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace apkinspect {

// An attribute's value in a compiled XML file: a text, or a resource it names (its id).
struct XmlAttributeValue {
    std::string text;
    std::uint32_t resource = 0;
    bool Empty() const { return text.empty() && resource == 0; }
};

// What the application element of a compiled AndroidManifest.xml says of its looks: the
// android:label and android:icon attributes (found by their resource ids, as the platform
// finds them), each empty when missing.
struct ManifestLooks {
    XmlAttributeValue label, icon;
};

// Nothing when `xml` is no compiled XML file or is cut; empty looks without an application
// element.
std::optional<ManifestLooks> ReadManifestLooks(std::string_view xml);

}  // namespace apkinspect
