/*
 * Runs the updater's Lua scripts and hands back what they give, as text or as ScriptCalls.
 * version.cfg and the setup script run in the main state the caller passes in, while the version
 * check has a state of its own that is closed at its end. Script files run here, and those a
 * script opens with loadfile or dofile, are read through LoadTrustedChunk. Lua calls the C
 * functions with the state alone, so the instance number and the report callback sit in statics
 * that must be set before the script runs.
 */
#include "updater/ScriptHost.h"

#include <lua.hpp>

#include <string>

#include "platform/Diagnostics.h"
#include "platform/FileIo.h"

namespace updater {
namespace {

// Expects the error value on top of the stack. A script may raise something that is no string,
// such as a table; then only the code is shown.
void ReportFailure(lua_State* state, int code) {
    const char* message = lua_type(state, -1) == LUA_TSTRING ? lua_tostring(state, -1) : "";
    platform::OutputDebugString(std::string("pcall FAILED ") + message + " " + std::to_string(code) + "\n");
}

// Loads a script file as a chunk, as luaL_loadfile does, from a file only that no other account
// could have written (ReadTrustedFile): what a script runs, the updater runs.
int LoadTrustedChunk(lua_State* state, const std::string& path) {
    const auto text = platform::ReadTrustedFile(path);
    if (!text) {
        lua_pushstring(state, ("cannot load " + path + ": missing, or writable by another account").c_str());
        return LUA_ERRFILE;
    }
    // The "@" tells Lua that the chunk's name is a file name, so its error messages read as path
    // and line.
    return luaL_loadbuffer(state, text->data(), text->size(), ("@" + path).c_str());
}

// The scripts' own loadfile and dofile, through the same check.
int TrustedLoadFile(lua_State* state) {
    const std::string path = luaL_checkstring(state, 1);
    if (LoadTrustedChunk(state, path) == 0) return 1;
    // The message is already on top; nil goes below it, so the script gets nil and the message, as
    // from Lua's own loadfile.
    lua_pushnil(state);
    lua_insert(state, -2);
    return 2;
}

int TrustedDoFile(lua_State* state) {
    const std::string path = luaL_checkstring(state, 1);
    // Drops the arguments, so that lua_gettop at the end counts the chunk's results alone. The
    // path was copied before.
    lua_settop(state, 0);
    if (LoadTrustedChunk(state, path) != 0) return lua_error(state);
    lua_call(state, 0, LUA_MULTRET);
    return lua_gettop(state);
}

// Loads and runs a file: true when it ran, else the failure is reported.
bool RunFile(lua_State* state, const std::string& path) {
    int code = LoadTrustedChunk(state, path);
    if (code == 0) code = lua_pcall(state, 0, LUA_MULTRET, 0);
    if (code == 0) return true;
    ReportFailure(state, code);
    // Drops the error value, so the next use of this state starts with an empty stack.
    lua_settop(state, 0);
    return false;
}

long& Instance() {
    static long instance = 0;
    return instance;
}

int GetInstance(lua_State* state) {
    lua_pushinteger(state, static_cast<lua_Integer>(Instance()));
    return 1;
}

// Where the setup script's calls go; one setup script runs per runner.
std::function<void(const ScriptCall&)>& SetupReport() {
    static std::function<void(const ScriptCall&)> report;
    return report;
}

// Anything but a string, a missing argument included, gives an empty text, and zero bytes inside a
// string are kept. Numbers are not converted: a script that passes the size as 1048576 instead of
// "1048576" reports "", which WholeNumber turns into 0, and the package is refused.
std::string TextArgument(lua_State* state, int index) {
    std::size_t length = 0;
    const char* text = lua_type(state, index) == LUA_TSTRING ? lua_tolstring(state, index, &length) : nullptr;
    return text ? std::string(text, length) : std::string();
}

int GetPackageURL(lua_State* state) {
    SetupReport()({"GetPackageURL", {TextArgument(state, 1), TextArgument(state, 2), TextArgument(state, 3), TextArgument(state, 4),
                                     TextArgument(state, 5)}});
    return 0;
}

int PromtNoVersion(lua_State*) {
    SetupReport()({"PromtNoVersion", {}});
    return 0;
}

}  // namespace

LuaState::LuaState() : state_(luaL_newstate()) {
    if (!state_) return;
    // The libraries come first, as opening them later would put Lua's own loadfile and dofile
    // back. When no state could be made, state_ stays null and the user of the object has to test
    // it.
    luaL_openlibs(state_);
    lua_pushcclosure(state_, TrustedLoadFile, 0);
    lua_setfield(state_, LUA_GLOBALSINDEX, "loadfile");
    lua_pushcclosure(state_, TrustedDoFile, 0);
    lua_setfield(state_, LUA_GLOBALSINDEX, "dofile");
}

LuaState::~LuaState() {
    if (state_) lua_close(state_);
}

// No value means that version.cfg did not load or run. A file that ran but left swName unset, or
// set to neither text nor number, gives an empty name instead.
std::optional<std::string> RunVersionConfig(lua_State* main, const std::string& dir, long instance) {
    Instance() = instance;
    lua_pushcclosure(main, GetInstance, 0);
    lua_setfield(main, LUA_GLOBALSINDEX, "GetInstance");
    if (!RunFile(main, dir + "version.cfg")) return std::nullopt;
    lua_settop(main, 0);
    lua_getfield(main, LUA_GLOBALSINDEX, "swName");
    std::size_t length = 0;
    const char* name = lua_type(main, -1) == LUA_TSTRING || lua_type(main, -1) == LUA_TNUMBER ? lua_tolstring(main, -1, &length) : nullptr;
    std::string text = name ? std::string(name, length) : std::string();
    // Cleared only after the copy: the pointer from lua_tolstring need not stay valid once its
    // value has left the stack.
    lua_settop(main, 0);
    return text;
}

// An empty text means nothing newer, no value means that the check could not be made. Globals that
// checkver.ulf sets do not reach the main state.
std::optional<std::string> CheckLastVersion(const std::string& dir) {
    LuaState checking;
    if (!checking) {
        platform::OutputDebugString("CheckLastVersion: no script state\n");
        return std::nullopt;
    }
    lua_State* state = checking.get();
    // The setup script runs later in the main state and finds its files here too.
    if (!platform::SetCurrentDirectory(dir)) platform::OutputDebugString("Cannot enter " + dir + "\n");
    if (!RunFile(state, dir + "checkver.ulf")) return std::string();  // no check script: nothing newer
    // Drops whatever the chunk returned, so the function looked up next is at index 1.
    lua_settop(state, 0);
    lua_getfield(state, LUA_GLOBALSINDEX, "CheckLastVersion");
    if (lua_type(state, 1) != LUA_TFUNCTION) {
        platform::OutputDebugString("checkver.ulf defines no CheckLastVersion\n");
        return std::string();
    }
    // Called protected: a raising function could not check, it does not crash the runner.
    if (const int code = lua_pcall(state, 0, 1, 0); code != 0) {
        ReportFailure(state, code);
        return std::nullopt;
    }
    // A version given as a number is accepted as well: 2.5 becomes "2.5".
    const int type = lua_type(state, -1);
    if (type != LUA_TSTRING && type != LUA_TNUMBER) {
        platform::OutputDebugString(std::string("CheckLastVersion gave a ") + lua_typename(state, type) + ", not a version\n");
        return std::nullopt;
    }
    std::size_t length = 0;
    const char* version = lua_tolstring(state, -1, &length);
    // Copied into the result before `checking` closes its state, which frees the Lua string.
    return std::string(version, length);
}

// The callback is stored before the script can call anything and stays until the next run replaces
// it, so what it refers to must last as long as scripts can still run in this state.
bool RunSetupScript(lua_State* main, const std::string& dir, std::function<void(const ScriptCall&)> report) {
    SetupReport() = std::move(report);
    lua_pushcclosure(main, GetPackageURL, 0);
    lua_setfield(main, LUA_GLOBALSINDEX, "GetPackageURL");
    lua_pushcclosure(main, PromtNoVersion, 0);
    lua_setfield(main, LUA_GLOBALSINDEX, "PromtNoVersion");
    lua_settop(main, 0);
    return RunFile(main, dir + "UpdateSelf_setup.ulf");
}

}  // namespace updater
