#pragma once

#include <string>
#include <vector>

#include "tools/tabletsim/TabletState.h"

namespace tabletsim {

// One command of the shell of a tablet served by adb alone (toolbox or toybox by its Android,
// and the framework's tools), with the output formats real devices print: getprop, df, pm, cmd
// package, dumpsys package, am, stat, ls, dd, tail, cat, rm, echo, uname. The shell user may
// not list /data/app.
ShellResult RunModernCommand(TabletState& tablet, const std::vector<std::string>& words);

// Every property `getprop` lists, by key.
std::vector<std::pair<std::string, std::string>> TabletProperties(const TabletState& tablet);

}  // namespace tabletsim
