#pragma once

#include "notifier/RezoRiveroDlg.h"

namespace notifier {

inline constexpr const char* kNotifierMutexName = "FE5B514E-D524-49be-8772-3A79EB1E74D8";

// Starts RiderIruv from `dir` (argv of its path, no shell, its own session, `dir` as working
// directory, no wait); a failed start leaves a debugger line.
void StartRiderIruv(const std::string& dir);

// RezoRivero from start to end: nothing while RiderIruv runs, its own folder, single instance
// (a second notifier brings the first one's window forward), the window, and RiderIruv started
// when its button ended it. The exit code.
int RunRezoRivero(int close_after_ms = CRezoRiveroDlg::kCloseAfterMs);

}  // namespace notifier
