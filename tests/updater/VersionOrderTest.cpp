#include <gtest/gtest.h>

#include <lua5.1/lua.hpp>

#include <string>

namespace {

// The shared update script's IsNewer, run by the updater's Lua.
class VersionOrderTest : public ::testing::Test {
protected:
    void SetUp() override {
        luaL_openlibs(lua);
        ASSERT_EQ(luaL_dostring(lua, "dofile = function() end"), 0);  // no installed version.cfg here
        ASSERT_EQ(luaL_dofile(lua, UPDATE_SAMPLES_DIR "/UpdateCommon.lua"), 0) << lua_tostring(lua, -1);
    }
    void TearDown() override { lua_close(lua); }
    bool IsNewer(const std::string& version, const std::string& than) {
        lua_getglobal(lua, "IsNewer");
        lua_pushstring(lua, version.c_str());
        lua_pushstring(lua, than.c_str());
        EXPECT_EQ(lua_pcall(lua, 2, 1, 0), 0) << version << " " << than;
        const bool newer = lua_toboolean(lua, -1) != 0;
        lua_pop(lua, 1);
        return newer;
    }

    lua_State* lua = luaL_newstate();
};

// Each pair is older then newer; a pre-release is below its release and above the one before.
TEST_F(VersionOrderTest, ReleasesAndPreReleasesInOrder) {
    const std::pair<const char*, const char*> ordered[] = {
        {"2.9.1", "2.10.0"},      {"2.3.0-rc1", "2.3.0"},   {"2.2.9", "2.3.0-rc1"}, {"2.3.0-rc1", "2.3.0-rc2"},
        {"2.3.0-rc2", "2.3.0-rc10"}, {"2.3.0-alpha", "2.3.0-beta"}, {"2.3.0beta", "2.3.0"}, {"2.3", "2.3.1"},
        {"2.3.0", "v2.3.1"},
    };
    for (const auto& [older, newer] : ordered) {
        EXPECT_TRUE(IsNewer(newer, older)) << newer << " > " << older;
        EXPECT_FALSE(IsNewer(older, newer)) << older << " > " << newer;
    }
    for (const char* same : {"2.3.0", "2.3.0-rc1", "", "x"}) EXPECT_FALSE(IsNewer(same, same)) << same;
    EXPECT_FALSE(IsNewer("2.3", "2.3.0"));
    EXPECT_FALSE(IsNewer("2.3.0 ", "2.3.0"));  // a blank is no pre-release
}

}  // namespace
