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

// aapt does not escape an apostrophe inside a quoted value, so the first quote after the opening
// one need not be the end. In label='It's Time' icon='res/a.png' the quote before "s" belongs to
// the label and the one before " icon=" closes it. The prefix counts only at the start of a line:
// "something package: name='wrong'" is passed over and the next line gives "right".
TEST(BadgingOutputTest, ValuesAsAaptWritesThem) {
    struct Case {
        std::string output;
        const char* prefix;
        const char* key;
        // nullopt stands for a missing line or a missing key, such as banner= on the demo's
        // application: line.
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

// The label a tablet of a locale shows: its language and region, its language, else the default.
TEST(BadgingOutputTest, LabelsForTheTabletsLocale) {
    const std::string output =
        "package: name='com.example.calc' versionCode='1' versionName='1.0'\n"
        "application-label:'Calculator'\n"
        "application-label-zh:'计算器 (zh)'\n"
        "application-label-zh-CN:'计算器'\n"
        "application-label-pt-BR:'Calculadora'\n"
        "application: label='Calculator' icon='res/a.png'\n";
    const struct {
        const char* locale;
        const char* label;
    } cases[] = {
        {"zh-CN", "计算器"}, {"zh-Hans-CN", "计算器"}, {"zh-TW", "计算器 (zh)"}, {"zh", "计算器 (zh)"},
        {"pt-BR", "Calculadora"}, {"pt-PT", "Calculator"}, {"", "Calculator"}, {"de-DE", "Calculator"},
    };
    for (const auto& c : cases) EXPECT_EQ(apkinspect::LabelForLocale(output, c.locale), c.label) << c.locale;
    EXPECT_EQ(apkinspect::LabelForLocale("application: label='' icon='res/a.png'\n", "zh-CN"), "");
}

// The icon as the application line names it, else (no such line: a label without a default)
// the densest icon line.
TEST(BadgingOutputTest, TheIconWithAndWithoutTheApplicationLine) {
    EXPECT_EQ(apkinspect::IconEntryOf(kDemo), "res/drawable/ic.png");
    EXPECT_EQ(apkinspect::IconEntryOf("application-label-zh-CN:'无名'\napplication-icon-160:'res/a.png'\napplication-icon-480:'res/b.png'\n"
                                      "application-icon-240:'res/c.png'\n"),
              "res/b.png");
    EXPECT_EQ(apkinspect::IconEntryOf("package: name='x'\n"), "");
}

}  // namespace
