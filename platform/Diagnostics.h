#pragma once

#include <functional>
#include <string_view>

namespace platform {

// The one diagnostics sink of a process: fixed English lines for whoever watches the
// program (stderr unless a test or a console program installs its own receiver).
void OutputDebugString(std::string_view text);

using DiagnosticsReceiver = std::function<void(std::string_view)>;

// Replaces the receiver; an empty function restores stderr. Returns the previous one.
DiagnosticsReceiver SetDiagnosticsReceiver(DiagnosticsReceiver receiver);

}  // namespace platform
