#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "common/InstanceNames.h"
#include "download/DownloadTask.h"
#include "platform/WindowMessages.h"
#include "uitoolkit/TreeListCtrl.h"

namespace pagebase {

// Messages between RiderIruv's windows; the numbers up to 1325 are fixed.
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
// Our own: the flashing plug-in's callbacks to the firmware page (wparam the callback's place
// 1..8, lparam its second argument).
inline constexpr std::uint32_t kMsgFlashCallback = platform::WM_USER + 311;
// Our own: the firmware page to the main window, a tablet waits in its flashing mode (wparam 1)
// or no longer does (0).
inline constexpr std::uint32_t kMsgFlashModeTablet = platform::WM_USER + 312;
// Our own: a store page to the main window, a load of it has finished (the pages out of sight
// are made then).
inline constexpr std::uint32_t kMsgStorePageLoaded = platform::WM_USER + 313;
// Our own, the file window to itself from its work's thread: a listing's batches waiting (the
// window takes them), a listing's end (wparam the listing << 1 | whole, lparam the dropped
// names), a transfer's progress, a name that exists (answered with the Conflict), a transfer's
// end (wparam the kind), a change's end, the card's folder found.
inline constexpr std::uint32_t kMsgFilesListingBatch = platform::WM_USER + 601;
inline constexpr std::uint32_t kMsgFilesListingEnded = platform::WM_USER + 602;
inline constexpr std::uint32_t kMsgFilesProgress = platform::WM_USER + 603;
inline constexpr std::uint32_t kMsgFilesConflict = platform::WM_USER + 604;
inline constexpr std::uint32_t kMsgFilesTransferEnded = platform::WM_USER + 605;
inline constexpr std::uint32_t kMsgFilesChangeEnded = platform::WM_USER + 606;
inline constexpr std::uint32_t kMsgFilesCardFound = platform::WM_USER + 607;
// Our own, each window to itself from its threads: the main window brought forward; the home
// page's view (wparam the state, lparam const shell::TabletAnswers*), its status line and its
// guide text (wparam a string id, 0 for none).
inline constexpr std::uint32_t kMsgBringForward = platform::WM_USER + 0x7F0;
inline constexpr std::uint32_t kMsgHomeApplyState = platform::WM_USER + 0x7F2;
inline constexpr std::uint32_t kMsgHomeSetStatus = platform::WM_USER + 0x7F3;
inline constexpr std::uint32_t kMsgHomeSetCause = platform::WM_USER + 0x7F4;
// The home page's guide text for adb itself (wparam const std::string*; lparam 1 with the way
// to take the port over).
inline constexpr std::uint32_t kMsgHomeAdbProblem = platform::WM_USER + 0x7F5;

// Every message any of RiderIruv's windows receives, from the lower layers too: no number may
// mean two things to one window.
inline constexpr std::array kWindowMessages = {
    kMsgTrayIcon, kMsgPageMouseMove, common::kMsgFirmwarePath, kMsgStatusText, kMsgCloseAllowed, kMsgInterfaceChange,
    kMsgOperationStart, kMsgOperationCancel, kMsgDeviceGone, kMsgDeviceName, kMsgStoreDownload, kMsgInstalledListReady,
    uitoolkit::WM_TREELIST_BUTTON, kMsgApkInstalled, kMsgAppUninstalled, kMsgUninstallsDone, kMsgAppSimpleList,
    download::WM_DLTASK_NOTIFY, kMsgDownloadFolderChanged, kMsgFlashCallback, kMsgFlashModeTablet, kMsgStorePageLoaded, kMsgBringForward,
    kMsgHomeApplyState, kMsgHomeSetStatus, kMsgHomeSetCause, kMsgHomeAdbProblem, kMsgFilesListingBatch, kMsgFilesListingEnded,
    kMsgFilesProgress, kMsgFilesConflict, kMsgFilesTransferEnded, kMsgFilesChangeEnded, kMsgFilesCardFound,
};
constexpr bool AllDistinct(std::array<std::uint32_t, kWindowMessages.size()> numbers) {
    std::sort(numbers.begin(), numbers.end());
    return std::adjacent_find(numbers.begin(), numbers.end()) == numbers.end();
}
static_assert(AllDistinct(kWindowMessages), "two window messages share a number");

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
