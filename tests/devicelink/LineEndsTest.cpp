// A tablet before Android 7 answers through a pty: every LF comes out as CR LF. Every reader of
// the route reads such a reply as it reads the same reply with LF line ends.
#include <gtest/gtest.h>

#include <string>

#include "devicelink/AdbDeviceReplies.h"
#include "devicelink/AdbHost.h"
#include "devicelink/PackageReplies.h"
#include "tests/support/TempFolder.h"

namespace {

// The slash is added here, so CAPTURE_DIR names the folder without one.
std::string Capture(const std::string& name) { return testsupport::ReadFile(std::string(CAPTURE_DIR) + "/" + name); }

// Does what the pty does: a CR goes in before each LF and every other byte is copied. "a\nb"
// becomes "a\r\nb", and a CR already standing before an LF gives "\r\r\n".
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Each text is read twice, as stored and with the CRs added, and the two results are compared. The
// test states no expected values, so it shows that the readings agree, not what they should be.
TEST(LineEndsTest, EveryReaderReadsCrLfAsLf) {
    for (const char* name : {"getprop-android13.txt"}) {
        const std::string text = Capture(name);
        EXPECT_EQ(devicelink::ReadGetprop(WithCrLf(text)), devicelink::ReadGetprop(text)) << name;
    }
    for (const char* name : {"df-toolbox-android4.txt", "df-toolbox-android6.txt", "df-toybox-android13.txt", "df-toybox-magisk-android10.txt",
                             "df-h-toybox-android9.txt"}) {
        const std::string text = Capture(name);
        const auto lf = devicelink::ReadDf(text), crlf = devicelink::ReadDf(WithCrLf(text));
        // Both readings must hold a value before they are dereferenced below; the assertion leaves
        // the test otherwise.
        ASSERT_TRUE(lf && crlf) << name;
        EXPECT_EQ(crlf->internal_total, lf->internal_total) << name;
        EXPECT_EQ(crlf->internal_free, lf->internal_free) << name;
        EXPECT_EQ(crlf->sd_total, lf->sd_total) << name;
        EXPECT_EQ(crlf->sd_free, lf->sd_free) << name;
    }
    {
        const std::string text = Capture("pm-list-packages-f.txt");
        EXPECT_EQ(devicelink::ReadPackagePaths(WithCrLf(text)), devicelink::ReadPackagePaths(text));
    }
    for (const char* name : {"dumpsys-package-android4.txt", "dumpsys-package-android7.txt", "dumpsys-package-android12.txt",
                             "dumpsys-package-hidden-system-android13.txt"}) {
        const std::string text = Capture(name);
        const auto lf = devicelink::ReadPackageDump(text), crlf = devicelink::ReadPackageDump(WithCrLf(text));
        // Equal sizes, together with finding each LF key in the CR LF result, mean that both hold
        // the same packages.
        ASSERT_EQ(crlf.size(), lf.size()) << name;
        for (const auto& [package, dump] : lf) {
            // A CR left on a package name would change the key; at() then throws and the test
            // fails.
            const auto& other = crlf.at(package);
            EXPECT_EQ(other.version_code, dump.version_code) << package;
            EXPECT_EQ(other.version_name, dump.version_name) << package;
            EXPECT_EQ(other.code_path, dump.code_path) << package;
            EXPECT_EQ(other.splits, dump.splits) << package;
            EXPECT_EQ(other.first_install, dump.first_install) << package;
        }
    }
    {
        // The path ends the line, so it is the field a stray CR would stick to:
        // "/data/app/a-1.apk\r" would not be found below.
        const std::string text = "1234 1700000000 /data/app/a-1.apk\n99 1700000001 /data/app/b-1.apk\n";
        const auto lf = devicelink::ReadStatLines(text), crlf = devicelink::ReadStatLines(WithCrLf(text));
        ASSERT_EQ(crlf.size(), lf.size());
        for (const auto& [path, facts] : lf) EXPECT_EQ(crlf.at(path).size, facts.size) << path;
    }
    for (const char* name : {"ls-l-toolbox-android4.txt", "ls-l-toybox-android7.txt"}) {
        const std::string text = Capture(name);
        const auto lf = devicelink::ReadLsLongLines(text), crlf = devicelink::ReadLsLongLines(WithCrLf(text));
        ASSERT_EQ(crlf.size(), lf.size()) << name;
        for (const auto& [path, facts] : lf) EXPECT_EQ(crlf.at(path).size, facts.size) << path;
    }
    {
        const std::string text = Capture("devices-states.txt");
        const auto lf = devicelink::ReadDeviceList(text), crlf = devicelink::ReadDeviceList(WithCrLf(text));
        ASSERT_EQ(crlf.size(), lf.size());
        // Devices are matched by position, which the size check above makes valid.
        for (std::size_t i = 0; i < lf.size(); ++i) EXPECT_EQ(crlf[i].state, lf[i].state) << lf[i].serial;
    }
}

// The pty's CR LF comes back to LF; a CR the text had itself stays.
TEST(LineEndsTest, ThePtysLineEndsAreUndone) {
    EXPECT_EQ(devicelink::WithoutPtyLineEnds("3.4.39\r\n[a]: [b]\r\n"), "3.4.39\n[a]: [b]\n");
    // One CR goes for each LF. The first CR stays because a CR follows it, the second is dropped
    // with its LF, and the last stays because no LF follows.
    EXPECT_EQ(devicelink::WithoutPtyLineEnds("a\r\r\nb\r"), "a\r\nb\r");
    EXPECT_EQ(devicelink::WithoutPtyLineEnds(""), "");
}

}  // namespace
