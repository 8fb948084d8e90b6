/*
 * Checks IsValidPackageName against a table: dotted parts, each starting with an ASCII letter and
 * going on with letters, digits or underscores, at most 255 bytes in all.
 */
#include "devicelink/PackageName.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(PackageNameTest, AndroidsRule) {
    struct Case {
        // A std::string with a given length keeps the NUL row whole: its 7 bytes include the "b"
        // after the NUL.
        std::string name;
        bool valid;
    } cases[] = {
        {"com.example.demo", true},
        {"android", true},  // a system package may have one part
        {"com.android.providers.settings", true},
        {"a.b_c.D9", true},
        {"com.Success.x", true},
        {"", false},
        {".com.x", false},
        {"com..x", false},
        {"com.x.", false},
        {"com.9x", false},          // a part starts with a letter
        {"com._x", false},
        {"com.x y", false},
        {"com.x;rm", false},
        {"../../etc", false},
        {"com/x", false},
        {"-r", false},
        {"com.中文", false},
        {std::string("com.a\0b", 7), false},
        {"a." + std::string(253, 'b'), true},  // 255 bytes
        {"a." + std::string(254, 'b'), false},
    };
    for (const auto& c : cases) EXPECT_EQ(devicelink::IsValidPackageName(c.name), c.valid) << c.name;
}

}  // namespace
