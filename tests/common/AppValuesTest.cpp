#include "common/AppValues.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

namespace {

// Where the suite writes: a program folder the user can write (a build, an unpacked folder)
// holds its data; an installed, read-only one, or one that others can write too, sends it to
// the user's data folder.
TEST(DataDirTest, TheProgramFolderWhenWritableElseTheUsersDataFolder) {
    testsupport::TempFolder root;
    testsupport::ScopedEnv home("HOME", root / "home");
    std::filesystem::create_directories(root / "writable");
    std::filesystem::create_directories(root / "installed");
    ::chmod((root / "installed").c_str(), 0555);  // the bits decide, for root too
    for (const auto& [shared, mode] : {std::pair{"group-writable", 0775}, std::pair{"world-writable", 0777}}) {
        std::filesystem::create_directories(root / shared);
        ::chmod((root / shared).c_str(), static_cast<mode_t>(mode));
    }
    struct Case {
        std::string exe_dir;
        std::string data_home;  // empty: unset, the default under HOME
        std::string expected;
    } cases[] = {
        {root / "writable/", "", root / "writable/"},
        {root / "installed/", "", root / "home/.local/share/RiderIruv/"},
        {root / "installed/", root / "xdg-data", root / "xdg-data/RiderIruv/"},
        {root / "group-writable/", "", root / "home/.local/share/RiderIruv/"},
        {root / "world-writable/", "", root / "home/.local/share/RiderIruv/"},
    };
    for (const auto& c : cases) {
        testsupport::ScopedEnv data_home("XDG_DATA_HOME", c.data_home);
        EXPECT_EQ(common::DataDirFor(c.exe_dir), c.expected) << c.exe_dir;
        struct stat st {};
        ASSERT_EQ(::stat(c.expected.c_str(), &st), 0);
        if (c.expected != c.exe_dir) {
            EXPECT_EQ(st.st_mode & 0777, 0700u);
        }
    }
    ::chmod((root / "installed").c_str(), 0755);
}

}  // namespace
