#include "apkinspect/BadgingOutput.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace {

using apkinspect::FindBadgingValue;

// The start of aapt's badging of the demo APK (Debian's aapt), as the tests' fixtures.
constexpr const char* kDemo =
    "package: name='com.example.demo' versionCode='12' versionName='1.2 beta' platformBuildVersionName='10.0.0'\n"
    "application-label:'Demo App'\n"
    "application-icon-160:'res/drawable/ic.png'\n"
    "application: label='Demo App' icon='res/drawable/ic.png'\n";

TEST(BadgingOutputTest, ValuesAsAaptWritesThem) {
    struct Case {
        std::string output;
        const char* prefix;
        const char* key;
        std::optional<std::string> value;
    } cases[] = {
        {kDemo, "package:", "name=", "com.example.demo"},
        {kDemo, "package:", "versionCode=", "12"},
        {kDemo, "package:", "versionName=", "1.2 beta"},  // blanks inside quotes
        {kDemo, "application:", "label=", "Demo App"},
        {kDemo, "application:", "icon=", "res/drawable/ic.png"},
        {kDemo, "application:", "banner=", std::nullopt},
        {"application-label:'x'\n", "application:", "label=", std::nullopt},  // no such line
        {"package: name=com.plain versionCode=7 x\n", "package:", "name=", "com.plain"},  // unquoted: to the blank
        {"package: name=com.plain", "package:", "name=", "com.plain"},  // no line end: nothing cut
        {"package: name=com.plain\r\n", "package:", "name=", "com.plain"},  // only a CR is dropped
        {"application: label='It's Time' icon='res/a.png'\n", "application:", "label=", "It's Time"},
        {"application: label='It's Time' icon='res/a.png'\n", "application:", "icon=", "res/a.png"},
        {"application: label='say \\\"hi\\\" \\\\o/' icon='i'\n", "application:", "label=", "say \"hi\" \\o/"},
        {"application: label='two\\nlines' icon='i'\n", "application:", "label=", "two\nlines"},
        {"application: label='平板 助手' icon='i'\n", "application:", "label=", "平板 助手"},
        // A label that looks like another line or another key is still just the label.
        {"package: name='p'\napplication: label='set icon=x here' icon='res/real.png'\n", "application:", "icon=",
         "res/real.png"},
        {"package: name='p'\napplication: label='set icon=x here' icon='res/real.png'\n", "application:", "label=",
         "set icon=x here"},
        {"application-label:'x application: label='bad''\napplication: label='good' icon='i'\n", "application:", "label=",
         "good"},
        {"sdkVersion:'19'\nsomething package: name='wrong'\npackage: name='right'\n", "package:", "name=", "right"},
        {"package: name='unclosed\n", "package:", "name=", "unclosed"},
        {"", "package:", "name=", std::nullopt},
        // Captured from aapt for versionName "v'1 \"x\"" and label "It's \"Time\" 平板".
        {"package: name='com.q.x' versionCode='3' versionName='v'1 \\\"x\\\"' platformBuildVersionName='10.0.0'\n",
         "package:", "versionName=", "v'1 \"x\""},
        {"application: label='It's \\\"Time\\\" 平板' icon='res/drawable/ic.png'\n", "application:", "label=",
         "It's \"Time\" 平板"},
    };
    for (const auto& c : cases) EXPECT_EQ(FindBadgingValue(c.output, c.prefix, c.key), c.value) << c.output;
}

TEST(BadgingOutputTest, VersionCodes) {
    EXPECT_EQ(apkinspect::VersionCodeOf("0012"), 12);
    EXPECT_EQ(apkinspect::VersionCodeOf("203abc"), 203);
    EXPECT_EQ(apkinspect::VersionCodeOf(""), 0);
    EXPECT_EQ(apkinspect::VersionCodeOf("x1"), 0);
    EXPECT_EQ(apkinspect::VersionCodeOf("99999999999999999999"), 2147483647);
}

}  // namespace
