/*
 * Builds the XML reply in one string, its icon characters drawn from a fixed-seed generator that
 * runs on from app to app.
 */
#include "tests/support/AppListReply.h"

#include <cstdint>

namespace testsupport {

std::string MakeAppListReply(int apps, std::size_t icon_chars) {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::uint32_t state = 12345;
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<appsList>\n";
    for (int i = 0; i < apps; ++i) {
        const std::string n = std::to_string(i);
        text += "<app packageName=\"com.example.app" + n + "\" versionCode=\"" + std::to_string(100 + i) +
                "\" versionName=\"1." + n + " &amp; beta\" size=\"" + std::to_string(1048576 + i * 4096) +
                "\" label=\"应用 " + n + "\">\n<icon>";
        for (std::size_t c = 0; c < icon_chars; ++c) {
            state = state * 1103515245u + 12345u;
            // The low bits of this generator repeat in short cycles, so the index starts at bit
            // 16.
            text += kAlphabet[(state >> 16) % 64];
            // Breaks after c = 75, the 76th character; 80 characters give lines of 76 and 4.
            if (c % 76 == 75) text += '\n';
        }
        text += "</icon>\n</app>\n";
    }
    return text + "</appsList>\n";
}

}  // namespace testsupport
