#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace download {

// Sent or posted to the download page: wParam = (task id << 16) | code, lParam by code.
inline constexpr std::uint32_t WM_DLTASK_NOTIFY = 0x0400 + 301;
enum DownloadNotice : int {
    DLN_ICON_READY = 1,   // sent
    DLN_TOTAL_SIZE = 16,  // posted; the expected size in bytes
    DLN_PROGRESS = 48,    // posted; bytes in the file
    DLN_SPEED = 64,       // posted; KB per second
    DLN_FINISHED = 80,    // sent
    DLN_CONNECTED = 96,   // posted
    DLN_ADDED = 112,      // sent
};
constexpr std::uintptr_t DownloadNoticeWParam(std::uint16_t id, int code) {
    return (static_cast<std::uintptr_t>(id) << 16) | static_cast<std::uintptr_t>(code & 0xffff);
}

inline constexpr std::size_t kMaxDownloadNameBytes = 160;
inline constexpr const char* kPlainDownloadName = "download";

// The last path segment of a URL (query and fragment cut) as one safe file name: "/", "\",
// NUL and control characters become "_", invalid UTF-8 is replaced, at most
// kMaxDownloadNameBytes bytes are kept; empty, "." and ".." give kPlainDownloadName.
std::string DownloadFileName(std::string_view url);
// 16 hex digits that differ for different URLs (FNV-1a, 64 bits).
std::string UrlTag(std::string_view url);
// The same name with the URL's tag before its extension ("a.apk" -> "a-<tag>.apk"): the
// name of a URL whose plain name another URL already holds.
std::string TaggedFileName(std::string_view name, std::string_view url);

}  // namespace download
