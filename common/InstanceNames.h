#pragma once

#include <cstdint>

#include "platform/WindowMessages.h"

namespace common {

// How the suite's programs find a running RiderIruv: its instance lock and its main window.
inline constexpr const char* kAppMutexName = "E1513390-B092-448d-949E-9ACEC74F33CE";
inline constexpr const char* kMainWindowClass = "BDE6E8DC-2A51-4559-BDC1-047480CF4D6E";
// A second instance hands a firmware path over to the first one's main window.
inline constexpr std::uint32_t kMsgFirmwarePath = platform::WM_USER + 103;

inline constexpr int kFindWindowRetries = 5;
inline constexpr int kFindWindowIntervalMs = 100;

}  // namespace common
