/*
 * Checks which files of a split APK set are chosen for a tablet, and how the tablet's ABIs and
 * density are read from getprop output. The two meet in TabletFit: the reader fills it and FitSet
 * decides by it. FitSet divides the set into files to install and files left out, and tells
 * whether the set can run on the tablet at all.
 */
#include "apps/SplitFit.h"

#include <gtest/gtest.h>

namespace {

using apps::FitSet;
using apps::TabletFit;

// What a tablet of one ABI and density takes of a set backed up from another.
TEST(SplitFitTest, TheSplitsThatFitTheTablet) {
    const std::vector<std::string> set = {"s/base.apk",
                                          "s/split_config.arm64_v8a.apk",
                                          "s/split_config.armeabi_v7a.apk",
                                          "s/split_config.x86_64.apk",
                                          "s/split_config.hdpi.apk",
                                          "s/split_config.xxhdpi.apk",
                                          "s/split_config.zh.apk",
                                          "s/split_feature.apk"};
    // One ABI split is kept, the first in the tablet's order of preference, so arm64-v8a drops
    // armeabi_v7a. One density split is kept, the nearest at or above the screen's: 320 lies
    // between hdpi (240) and xxhdpi (480) and takes xxhdpi. Language and feature splits stay in
    // each case. With no matching ABI, all the ABI splits are left out and fits is false.
    const struct Case {
        TabletFit tablet;
        std::vector<std::string> files;
        bool fits;
    } cases[] = {
        {{{"arm64-v8a", "armeabi-v7a", "armeabi"}, 320},
         {"s/base.apk", "s/split_config.arm64_v8a.apk", "s/split_config.xxhdpi.apk", "s/split_config.zh.apk", "s/split_feature.apk"},
         true},
        {{{"armeabi-v7a", "armeabi"}, 240},
         {"s/base.apk", "s/split_config.armeabi_v7a.apk", "s/split_config.hdpi.apk", "s/split_config.zh.apk", "s/split_feature.apk"},
         true},
        {{{"x86_64", "x86"}, 640},  // no density split as dense: the densest
         {"s/base.apk", "s/split_config.x86_64.apk", "s/split_config.xxhdpi.apk", "s/split_config.zh.apk", "s/split_feature.apk"},
         true},
        {{{}, 0}, set, true},  // nothing known of the tablet: everything
        {{{"mips"}, 160},
         {"s/base.apk", "s/split_config.hdpi.apk", "s/split_config.zh.apk", "s/split_feature.apk"},
         false},
    };
    for (const auto& c : cases) {
        const auto fitting = FitSet(set, c.tablet);
        EXPECT_EQ(fitting.files, c.files) << c.tablet.density;
        EXPECT_EQ(fitting.fits, c.fits) << c.tablet.density;
        // Nothing may vanish or be listed twice: a file that is not chosen has to be reported as
        // left out.
        EXPECT_EQ(fitting.files.size() + fitting.left_out.size(), set.size());
    }
    EXPECT_TRUE(FitSet({"s/base.apk", "s/split_config.zh.apk"}, {{"mips"}, 160}).fits) << "a set without ABI splits fits any";
}

TEST(SplitFitTest, TheTabletsAbisAndDensityFromGetprop) {
    // The abilist property holds more than the single abi one and decides when both are there.
    const auto current = apps::ReadTabletFit("[ro.product.cpu.abi]: [arm64-v8a]\n[ro.product.cpu.abilist]: [arm64-v8a,armeabi-v7a,armeabi]\n"
                                             "[ro.sf.lcd_density]: [320]\n");
    EXPECT_EQ(current.abis, (std::vector<std::string>{"arm64-v8a", "armeabi-v7a", "armeabi"}));
    EXPECT_EQ(current.density, 320);
    // Without an abilist the two single properties are joined, abi before abi2 although the output
    // has them the other way round. A missing density is 0, which stands for unknown.
    const auto old = apps::ReadTabletFit("[ro.product.cpu.abi2]: [armeabi]\r\n[ro.product.cpu.abi]: [armeabi-v7a]\r\n");
    EXPECT_EQ(old.abis, (std::vector<std::string>{"armeabi-v7a", "armeabi"}));
    EXPECT_EQ(old.density, 0);
}

}  // namespace
