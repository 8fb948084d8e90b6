/*
 * Feeds a fixed aapt text dump to the resource reader and checks what can be looked up in the
 * values it returns. A value joins a resource id, a configuration and a text, so a file path leads
 * to its icon's id, and that id leads to the densest raster or to the label for a locale. A
 * manifest tree, read separately, gives the id at which a label lookup starts. No aapt runs here;
 * the input is all in the strings below.
 */
#include "apkinspect/ResourceDump.h"

#include <gtest/gtest.h>

namespace {

// `aapt dump --values resources` of an app with an adaptive icon (its rasters' names
// shortened) and a Chinese label, as Debian's aapt prints it.
constexpr const char* kDump =
    "Package Groups (1)\n"
    "Package Group 0 id=0x7f packageCount=1 name=com.example.calc\n"
    "  Package 0 id=0x7f name=com.example.calc\n"
    "    type 1 configCount=3 entryCount=1\n"
    "      spec resource 0x7f020000 com.example.calc:mipmap/ic_launcher: flags=0x00000500\n"
    "      config hdpi-v4:\n"
    "        resource 0x7f020000 com.example.calc:mipmap/ic_launcher: t=0x03 d=0x00000000 (s=0x0008 r=0x00)\n"
    "          (string16) \"res/mipmap-hdpi-v4/yswrqqtsxux.png\"\n"
    "      config xxhdpi-v4:\n"
    "        resource 0x7f020000 com.example.calc:mipmap/ic_launcher: t=0x03 d=0x00000001 (s=0x0008 r=0x00)\n"
    "          (string16) \"res/mipmap-xxhdpi-v4/yswrqqtsxux.png\"\n"
    "      config anydpi-v26:\n"
    "        resource 0x7f020000 com.example.calc:mipmap/ic_launcher: t=0x03 d=0x00000002 (s=0x0008 r=0x00)\n"
    "          (string16) \"res/mipmap-anydpi-v26/ic_launcher.xml\"\n"
    "    type 2 configCount=2 entryCount=2\n"
    "      spec resource 0x7f030000 com.example.calc:string/app_name: flags=0x00000004\n"
    "      config (default):\n"
    "        resource 0x7f030000 com.example.calc:string/app_name: t=0x03 d=0x00000003 (s=0x0008 r=0x00)\n"
    "          (string16) \"Calculator\"\n"
    "        resource 0x7f030001 com.example.calc:integer/count: t=0x10 d=0x00000003 (s=0x0008 r=0x00)\n"
    "      config zh-rCN:\r\n"
    "        resource 0x7f030000 com.example.calc:string/app_name: t=0x03 d=0x00000004 (s=0x0008 r=0x00)\r\n"
    "          (string8) \"计算器\"\r\n";

TEST(ResourceDumpTest, ValuesByResourceAndConfiguration) {
    const auto values = apkinspect::ReadResourceValues(kDump);
    // Three icon files and two labels make the five. The last configuration ends its lines with CR
    // LF and marks its text string8, so the count also fails if either form is missed.
    ASSERT_EQ(values.size(), 5u);  // the integer is no text
    const std::string icon = apkinspect::ResourceIdOf(values, "res/mipmap-anydpi-v26/ic_launcher.xml");
    EXPECT_EQ(icon, "0x7f020000");
    // The anydpi-v26 value is an XML file, so the choice is between the hdpi and xxhdpi PNGs.
    EXPECT_EQ(apkinspect::DensestRaster(values, icon), "res/mipmap-xxhdpi-v4/yswrqqtsxux.png");
    EXPECT_EQ(apkinspect::DensestRaster(values, "0x7f030000"), "") << "a string is no raster";
    EXPECT_EQ(apkinspect::ResourceIdOf(values, "res/none.png"), "");
    // A script in the tag does not hinder the match: zh-Hans-CN still finds zh-rCN. The lookup
    // falls back neither from zh to a regional value nor from en-US to the (default) Calculator;
    // both give an empty text.
    const struct {
        const char* locale;
        const char* label;
    } locales[] = {{"zh-CN", "计算器"}, {"zh-Hans-CN", "计算器"}, {"zh", ""}, {"en-US", ""}};
    for (const auto& l : locales) EXPECT_EQ(apkinspect::ValueForLocale(values, "0x7f030000", l.locale), l.label) << l.locale;
}

TEST(ResourceDumpTest, TheManifestsLabelResource) {
    EXPECT_EQ(apkinspect::ManifestLabelId("N: android=http://schemas.android.com/apk/res/android\n"
                                          "  E: manifest (line=2)\n"
                                          "    E: application (line=4)\n"
                                          "      A: android:label(0x01010001)=@0x7f030000\n"
                                          "      A: android:icon(0x01010002)=@0x7f020000\n"),
              "0x7f030000");
    // A label written straight into the manifest has no resource to look up, so the id stays
    // empty.
    EXPECT_EQ(apkinspect::ManifestLabelId("      A: android:label(0x01010001)=\"Plain\" (Raw: \"Plain\")\n"), "");
    EXPECT_EQ(apkinspect::ManifestLabelId(""), "");
}

}  // namespace
