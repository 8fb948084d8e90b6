/*
 * Builds the XML answers from the tablet's state as plain strings. Text values pass through
 * EscapeAttribute on their way into double-quoted attributes, while numbers are written directly.
 * Icons are binary, so they go through EncodeBase64 into an element of their own.
 */
#include "tools/tabletsim/CompanionReplies.h"

#include "tools/tabletsim/TabletState.h"

namespace tabletsim {

// Works character by character on the input, so the ampersand of an entity just written is not
// escaped again. An apostrophe may stay as it is because the attributes are enclosed in double
// quotes.
std::string EscapeAttribute(const std::string& text) {
    std::string out;
    for (const char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    }
    return out;
}

std::string EncodeBase64(const std::string& bytes) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t line = 0;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The cast to unsigned char stops bytes from 0x80 up from being sign-extended over the
        // rest of the group. Bytes missing at the end stay zero: "Ma" gives the group 0x4D6100,
        // written as "TWE=".
        std::uint32_t group = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) group |= static_cast<unsigned char>(bytes[i + 2]);
        out += kAlphabet[(group >> 18) & 63];
        out += kAlphabet[(group >> 12) & 63];
        out += i + 1 < bytes.size() ? kAlphabet[(group >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kAlphabet[group & 63] : '=';
        // A full line of 76 characters holds 57 input bytes. A shorter last line gets no line
        // break.
        if ((line += 4) == 76) {  // as Android's Base64.DEFAULT breaks lines
            out += '\n';
            line = 0;
        }
    }
    return out;
}

std::string DeviceInfoReply(const TabletState& t) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<DeviceInfo mode=\"" + EscapeAttribute(t.model) + "\" androidver=\"" +
           EscapeAttribute(t.android_version) + "\" kernalver=\"" + EscapeAttribute(t.kernel_version) + "\" manufacturer=\"" +
           EscapeAttribute(t.manufacturer) + "\" macaddr=\"" + EscapeAttribute(t.mac_address) + "\"/>\n";
}

std::string StorageInfoReply(const TabletState& t) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<StorageInfo>\n<Extern0 totalSize=\"" + std::to_string(t.sd_total_kb) +
           "\" curUnusedSize=\"" + std::to_string(t.sd_free_kb) + "\"/>\n<Data totalSize=\"" +
           std::to_string(t.internal_total_kb) + "\" curUnusedSize=\"" + std::to_string(t.internal_free_kb) +
           "\"/>\n</StorageInfo>\n";
}

// Without details an app is one empty element with package name and version code. With details the
// element stays open for the icon, which is left out when the package has none.
std::string AppListReply(const std::vector<const AppPackage*>& packages, bool with_details) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<appsList>\n";
    for (const AppPackage* p : packages) {
        out += "<app packageName=\"" + EscapeAttribute(p->package) + "\" versionCode=\"" + std::to_string(p->version_code) + "\"";
        if (!with_details) {
            out += "/>\n";
            continue;
        }
        out += " versionName=\"" + EscapeAttribute(p->version_name) + "\" size=\"" + std::to_string(p->size) + "\" label=\"" +
               EscapeAttribute(p->label) + "\">";
        if (!p->icon_png.empty()) out += "<icon>" + EncodeBase64(p->icon_png) + "</icon>";
        out += "</app>\n";
    }
    return out + "</appsList>\n";
}

}  // namespace tabletsim
