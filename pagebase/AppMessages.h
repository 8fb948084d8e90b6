#pragma once

#include <cstdint>

#include "platform/WindowMessages.h"

namespace pagebase {

// Messages between RiderIruv's windows; the numbers are fixed.
inline constexpr std::uint32_t kMsgTrayIcon = platform::WM_USER + 101;         // 1125
inline constexpr std::uint32_t kMsgPageMouseMove = platform::WM_USER + 102;    // 1126
inline constexpr std::uint32_t kMsgStatusText = platform::WM_USER + 104;       // 1128, wparam: string id, lparam: its %d
inline constexpr std::uint32_t kMsgCloseAllowed = platform::WM_USER + 105;     // 1129, wparam 0: disabled
inline constexpr std::uint32_t kMsgInterfaceChange = platform::WM_USER + 106;  // 1130, to the home page
inline constexpr std::uint32_t kMsgOperationStart = platform::WM_USER + 107;   // 1131, wparam: operation mode
inline constexpr std::uint32_t kMsgOperationCancel = platform::WM_USER + 108;  // 1132, wparam: operation mode
inline constexpr std::uint32_t kMsgDeviceGone = platform::WM_USER + 109;       // 1133
inline constexpr std::uint32_t kMsgDeviceName = platform::WM_USER + 110;       // 1134
inline constexpr std::uint32_t kMsgStoreDownload = platform::WM_USER + 200;       // 1224, lparam: StoreAppInfo*
inline constexpr std::uint32_t kMsgInstalledListReady = platform::WM_USER + 203;  // 1227
inline constexpr std::uint32_t kMsgApkInstalled = platform::WM_USER + 206;        // 1230, lparam: const std::string* package file
inline constexpr std::uint32_t kMsgAppUninstalled = platform::WM_USER + 207;      // 1231, lparam: const std::string* package
inline constexpr std::uint32_t kMsgUninstallsDone = platform::WM_USER + 208;      // 1232
// Our own: the app page has a new list of installed apps for the store pages.
inline constexpr std::uint32_t kMsgAppSimpleList = platform::WM_USER + 300;
// Our own: the settings box changed the download folder; the downloads page takes it.
inline constexpr std::uint32_t kMsgDownloadFolderChanged = platform::WM_USER + 310;

// Commands of the main window.
inline constexpr int kCmdAbout = 16;
inline constexpr int kCmdCheckUpdateMenu = 17;
inline constexpr int kCmdSettings = 18;
inline constexpr int kCmdToTray = 19;
inline constexpr int kCmdHelp = 20;
inline constexpr int kCmdClose = 2001;
inline constexpr int kCmdMinimise = 2002;
inline constexpr int kCmdMenu = 2003;
inline constexpr int kCmdCheckUpdate = 2004;
inline constexpr int kCmdFirstPage = 3001;  // 3001..3007: home, games, apps store, apps, firmware, tools, downloads
inline constexpr int kPageCount = 7;
inline constexpr int kAppsPageIndex = 3;   // the page of 3004
inline constexpr int kFirmwarePageIndex = 4;  // the page of 3005
inline constexpr int kToolsPageIndex = 5;  // the page of 3006
inline constexpr int kDownloadsPageIndex = 6;  // the page of 3007

}  // namespace pagebase
