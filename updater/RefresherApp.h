#pragma once

#include <string>
#include <vector>

namespace updater {

inline constexpr const char* kRefresherMutexName = "50A3A0F8-E4B1-46ca-841B-844E455554F7";
inline constexpr const char* kDownloadWindowClass = "FC6E969B-46F0-4afe-83B3-A39440A50A95";

// Asks RiderIruv to close when it runs (its mutex is held): WM_COMMAND 1 to its main window,
// found within 5 more tries 100 ms apart. Does not wait for it to end.
void AskRiderIruvToClose();

// Refresher from start to end: single instance, the language plug-in, version.cfg, the
// version check, the prompt, the download window, RiderIruv asked to close and the verified
// installer started. `arguments` exclude the program path. The exit code.
int RunRefresher(const std::vector<std::string>& arguments);

}  // namespace updater
