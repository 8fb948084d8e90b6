#pragma once

#include <optional>
#include <string>

struct lua_State;

namespace updater {

// A Lua 5.1 state with the standard libraries, closed with the object.
class LuaState {
public:
    LuaState();
    ~LuaState();
    LuaState(const LuaState&) = delete;
    LuaState& operator=(const LuaState&) = delete;

    lua_State* get() const { return state_; }
    explicit operator bool() const { return state_ != nullptr; }

private:
    lua_State* state_;
};

// Registers GetInstance (it returns the updater's process id, the nearest thing to a module
// instance here), runs "version.cfg" from `dir` in the main state and gives its global
// swName (empty when absent). Nothing when the file cannot be loaded or fails, with
// "pcall FAILED <message> <code>\n" on the diagnostics sink.
std::optional<std::string> RunVersionConfig(lua_State* main, const std::string& dir);

// Runs "checkver.ulf" from `dir` in a fresh state (the current directory becomes `dir` and stays)
// and calls its CheckLastVersion, protected: the newer version's text (a number in its text
// form), or empty when the installed version is current, the script fails or raises, defines
// no such function, or it returns anything else (each with a line on the diagnostics sink).
std::string CheckLastVersion(const std::string& dir);

}  // namespace updater
