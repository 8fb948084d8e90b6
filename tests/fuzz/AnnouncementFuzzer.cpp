// The update server's announcement as the update scripts read it (the shared script's
// ReadAnnouncement and IsNewer, run by the same Lua), whatever the server sends.
#include <lua5.1/lua.hpp>

#include <cstdint>
#include <string>
#include <string_view>

#include "tests/fuzz/FuzzSupport.h"

namespace {

using fuzzsupport::Require;

lua_State* Scripts() {
    static lua_State* state = [] {
        lua_State* lua = luaL_newstate();
        luaL_openlibs(lua);
        // The script's own dofile of the installed version.cfg has no place here.
        Require(luaL_dostring(lua, "dofile = function() end") == 0, "the stand-in dofile is set");
        Require(luaL_dofile(lua, UPDATE_COMMON_LUA) == 0, "the shared update script loads");
        return lua;
    }();
    return state;
}

// Calls a global function of the scripts with texts; false when it raised an error.
bool Call(lua_State* lua, const char* function, std::initializer_list<std::string_view> texts, int results) {
    lua_getglobal(lua, function);
    for (const auto text : texts) lua_pushlstring(lua, text.data(), text.size());
    return lua_pcall(lua, static_cast<int>(texts.size()), results, 0) == 0;
}

bool IsNewer(lua_State* lua, std::string_view version, std::string_view than) {
    Require(Call(lua, "IsNewer", {version, than}, 1), "IsNewer never raises an error");
    const bool newer = lua_toboolean(lua, -1) != 0;
    lua_pop(lua, 1);
    return newer;
}

bool IsWordCharacter(unsigned char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    lua_State* lua = Scripts();
    const std::string_view text = fuzzsupport::Text(data, size);
    Require(Call(lua, "ReadAnnouncement", {text}, 1), "ReadAnnouncement never raises an error");
    std::string version;
    if (lua_istable(lua, -1)) {
        lua_pushnil(lua);
        while (lua_next(lua, -2) != 0) {
            std::size_t key_size = 0, value_size = 0;
            const char* key = lua_tolstring(lua, -2, &key_size);
            const char* value = lua_tolstring(lua, -1, &value_size);
            const std::string_view key_text(key, key_size), value_text(value, value_size);
            Require(key_size > 0 && key_size + value_size < size, "a key and its value come from the text");
            for (const char c : key_text) Require(IsWordCharacter(static_cast<unsigned char>(c)), "a key is letters and digits");
            Require(value_text.find('\n') == std::string_view::npos, "a value ends at its line");
            if (key_text == "version") version = value_text;
            lua_pop(lua, 1);
        }
        Require(!version.empty() || text.find("version=") != std::string_view::npos, "an announcement has a version");
    } else {
        Require(lua_isnil(lua, -1), "no announcement is nil");
    }
    lua_pop(lua, 1);

    // The order of versions: never both ways, never a version newer than itself.
    const std::string_view other = text.substr(0, text.find('\n'));
    Require(!IsNewer(lua, other, other), "no version is newer than itself");
    Require(!(IsNewer(lua, version, other) && IsNewer(lua, other, version)), "newer goes one way");
    return 0;
}
