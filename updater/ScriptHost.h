#pragma once

#include <functional>
#include <optional>
#include <string>

#include "updater/ScriptCalls.h"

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

// These run in the script runner, never in the updater itself (updater/ScriptRun).

// Registers GetInstance (it returns `instance`, the updater's process id, the nearest thing to
// a module instance here), runs "version.cfg" from `dir` in the main state and gives its
// global swName (empty when absent). Nothing when the file cannot be loaded or fails, with
// "pcall FAILED <message> <code>\n" on the diagnostics sink.
std::optional<std::string> RunVersionConfig(lua_State* main, const std::string& dir, long instance);

// Runs "checkver.ulf" from `dir` in a fresh state (the current directory becomes `dir` and stays)
// and calls its CheckLastVersion, protected: the newer version's text (a number in its text
// form), or empty when the installed version is current, the script fails to run or defines
// no such function. Nothing when the function raises an error or returns anything else: the
// check could not be made (the sample scripts raise when the update server does not answer).
// Each failure leaves a line on the diagnostics sink.
std::optional<std::string> CheckLastVersion(const std::string& dir);

// Registers GetPackageURL(url [, sha256 [, signature [, size [, expires]]]]) and PromtNoVersion()
// in the main state, each reporting its call (arguments that are not text as empty texts), and runs
// "UpdateSelf_setup.ulf" from `dir` in it. False when it cannot be loaded or fails.
bool RunSetupScript(lua_State* main, const std::string& dir, std::function<void(const ScriptCall&)> report);

}  // namespace updater
