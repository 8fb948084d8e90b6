/*
 * Turns a binary resource configuration into the qualifier text used in Android resource folder
 * names, such as "sw600dp-land-v13". The bytes are cut to the size the configuration declares,
 * then fields are read by offset and each one set adds a part, joined by '-'. The order of the add
 * calls is the order of the text, so moving one changes the result. Fields past the declared size
 * read as 0, which counts as unset, so shorter configurations need no case of their own.
 */
#include "apkinspect/ResourceConfig.h"

#include <array>
#include <utility>

#include "apkinspect/ResourceChunks.h"

namespace apkinspect {
namespace {

// Field offsets within the configuration.
enum Field : std::size_t {
    // Offsets count from the start of the configuration, whose first four bytes are its size.
    kMcc = 4,
    kMnc = 6,
    kLanguage = 8,
    kCountry = 10,
    kOrientation = 12,
    kTouchscreen = 13,
    kDensity = 14,
    kKeyboard = 16,
    kNavigation = 17,
    kInputFlags = 18,
    kScreenWidth = 20,
    kScreenHeight = 22,
    kSdkVersion = 24,
    kMinorVersion = 26,
    kScreenLayout = 28,
    kUiMode = 29,
    kSmallestWidthDp = 30,
    kWidthDp = 32,
    kHeightDp = 34,
    kLocaleScript = 36,
    kLocaleVariant = 40,
    kScreenLayout2 = 48,
    kColorMode = 49,
};

using Names = std::initializer_list<std::pair<unsigned, const char*>>;

// The list lives only for the call and must not be kept, but the names are literals, so the
// returned pointer stays valid.
const char* NameOf(unsigned value, Names names) {
    for (const auto& [number, name] : names)
        if (number == value) return name;
    return nullptr;
}

// Two bytes of a language or region: two letters, or three packed into 15 bits.
std::string LocalePart(std::string_view config, std::size_t at, char base) {
    const unsigned first = LittleEndianAt(config, at, 1), second = LittleEndianAt(config, at + 1, 1);
    if (first == 0) return {};
    // Without the top bit the two bytes are plain characters, such as 'e' and 'n'.
    if (!(first & 0x80)) return second ? std::string{static_cast<char>(first), static_cast<char>(second)} : std::string(1, static_cast<char>(first));
    // The first character sits in the low 5 bits of the second byte, the next one across both
    // bytes, the last in bits 2 to 6 of the first. 0xAD 0x05 gives 5, 8 and 11, which from 'a' is
    // "fil"; 0xA4 0x24 gives 4, 1 and 9, which from '0' is "419".
    return {static_cast<char>(base + (second & 0x1f)), static_cast<char>(base + (((second & 0xe0) >> 5) | ((first & 0x03) << 3))),
            static_cast<char>(base + ((first & 0x7c) >> 2))};
}

std::string TextAt(std::string_view config, std::size_t at, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(LittleEndianAt(config, at + i, 1));
        // A text that fills its field, such as the script "Latn", has no closing zero, so the size
        // ends it as well.
        if (c == '\0') break;
        text += c;
    }
    return text;
}

}  // namespace

std::string ResourceConfigText(std::string_view config) {
    // A declared size larger than the bytes at hand does no harm, since substr stops at the end.
    config = config.substr(0, LittleEndianAt(config, 0, 4));
    const auto at = [config](std::size_t offset, int size) { return LittleEndianAt(config, offset, size); };
    std::string text;
    const auto add = [&text](const std::string& part) {
        if (part.empty()) return;
        if (!text.empty()) text += '-';
        text += part;
    };
    const auto add_name = [&add](unsigned value, Names names) {
        if (const char* name = NameOf(value, names)) add(name);
    };
    if (at(kMcc, 2)) add("mcc" + std::to_string(at(kMcc, 2)));
    if (at(kMnc, 2)) add("mnc" + std::to_string(at(kMnc, 2)));
    // The bases differ because three-character languages are letters and three-character regions
    // are digits.
    const std::string language = LocalePart(config, kLanguage, 'a'), region = LocalePart(config, kCountry, '0');
    const std::string script = TextAt(config, kLocaleScript, 4), variant = TextAt(config, kLocaleVariant, 8);
    // Language and region alone give "en-rUS"; a script or variant needs the longer form, as in
    // "b+sr+Latn". A region without a language adds nothing.
    if (!language.empty() && script.empty() && variant.empty()) add(language + (region.empty() ? "" : "-r" + region));
    else if (!language.empty())
        add("b+" + language + (script.empty() ? "" : "+" + script) + (region.empty() ? "" : "+" + region) + (variant.empty() ? "" : "+" + variant));
    // One byte holds three fields: 0x52 is "ldltr" (0x40), "notlong" (0x10) and "normal" (2). They
    // are added at separate places because the dp sizes stand between them.
    const unsigned layout = at(kScreenLayout, 1);
    add_name(layout & 0xc0, {{0x40, "ldltr"}, {0x80, "ldrtl"}});
    if (at(kSmallestWidthDp, 2)) add("sw" + std::to_string(at(kSmallestWidthDp, 2)) + "dp");
    if (at(kWidthDp, 2)) add("w" + std::to_string(at(kWidthDp, 2)) + "dp");
    if (at(kHeightDp, 2)) add("h" + std::to_string(at(kHeightDp, 2)) + "dp");
    add_name(layout & 0x0f, {{1, "small"}, {2, "normal"}, {3, "large"}, {4, "xlarge"}});
    add_name(layout & 0x30, {{0x10, "notlong"}, {0x20, "long"}});
    add_name(at(kScreenLayout2, 1) & 0x03, {{1, "notround"}, {2, "round"}});
    add_name(at(kColorMode, 1) & 0x03, {{1, "nowidecg"}, {2, "widecg"}});
    // The mask leaves the bits where they are, so the names are listed under 4 and 8, not 1 and 2.
    add_name(at(kColorMode, 1) & 0x0c, {{4, "lowdr"}, {8, "highdr"}});
    add_name(at(kOrientation, 1), {{1, "port"}, {2, "land"}, {3, "square"}});
    // A value missing from its list, such as type 1 here, adds no part.
    add_name(at(kUiMode, 1) & 0x0f, {{2, "desk"}, {3, "car"}, {4, "television"}, {5, "appliance"}, {6, "watch"}, {7, "vrheadset"}});
    add_name(at(kUiMode, 1) & 0x30, {{0x10, "notnight"}, {0x20, "night"}});
    if (const unsigned density = at(kDensity, 2)) {
        const char* name = NameOf(density, {{120, "ldpi"}, {160, "mdpi"}, {213, "tvdpi"}, {240, "hdpi"}, {320, "xhdpi"}, {480, "xxhdpi"},
                                            {640, "xxxhdpi"}, {0xfffe, "anydpi"}, {0xffff, "nodpi"}});
        // A density without a name is written as a number, so 420 becomes "420dpi" and is not
        // lost.
        add(name ? name : std::to_string(density) + "dpi");
    }
    add_name(at(kTouchscreen, 1), {{1, "notouch"}, {2, "stylus"}, {3, "finger"}});
    add_name(at(kInputFlags, 1) & 0x03, {{1, "keysexposed"}, {2, "keyshidden"}, {3, "keyssoft"}});
    add_name(at(kKeyboard, 1), {{1, "nokeys"}, {2, "qwerty"}, {3, "12key"}});
    add_name(at(kInputFlags, 1) & 0x0c, {{4, "navexposed"}, {8, "navhidden"}});
    add_name(at(kNavigation, 1), {{1, "nonav"}, {2, "dpad"}, {3, "trackball"}, {4, "wheel"}});
    // Either side being set writes both, the unset one as 0.
    if (at(kScreenWidth, 2) || at(kScreenHeight, 2)) add(std::to_string(at(kScreenWidth, 2)) + "x" + std::to_string(at(kScreenHeight, 2)));
    // API level 21 gives "v21"; with a minor version of 1 it is "v21.1".
    if (at(kSdkVersion, 2) || at(kMinorVersion, 2))
        add("v" + std::to_string(at(kSdkVersion, 2)) + (at(kMinorVersion, 2) ? "." + std::to_string(at(kMinorVersion, 2)) : ""));
    return text.empty() ? "(default)" : text;
}

}  // namespace apkinspect
