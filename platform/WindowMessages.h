#pragma once

#include <cstdint>

namespace platform {

// Message numbers keep their Windows values: programs of the suite exchange them.
inline constexpr std::uint32_t WM_KILLFOCUS = 0x0008;
inline constexpr std::uint32_t WM_CLOSE = 0x0010;
inline constexpr std::uint32_t WM_KEYDOWN = 0x0100;
inline constexpr std::uint32_t WM_MOUSEMOVE = 0x0200;
inline constexpr std::uint32_t WM_LBUTTONDOWN = 0x0201;
inline constexpr std::uint32_t WM_LBUTTONUP = 0x0202;
inline constexpr std::uint32_t WM_NOTIFY = 0x004E;
inline constexpr std::uint32_t WM_CONTEXTMENU = 0x007B;
inline constexpr std::uint32_t WM_COMMAND = 0x0111;
inline constexpr std::uint32_t WM_TIMER = 0x0113;
inline constexpr std::uint32_t WM_MOUSELEAVE = 0x02A3;
inline constexpr std::uint32_t WM_USER = 0x0400;

// The dialog result of a window closed by the desktop (Alt+F4, the taskbar's "Close").
inline constexpr int IDCANCEL = 2;

inline constexpr std::uint32_t MK_LBUTTON = 0x0001;
inline constexpr std::uint32_t VK_RETURN = 0x0D;
inline constexpr std::uint32_t VK_ESCAPE = 0x1B;

// Mouse messages carry the client position in lparam: x in the low 16 bits, y in the next 16.
inline constexpr std::int64_t MakeLParam(int x, int y) {
    return static_cast<std::int64_t>(static_cast<std::uint16_t>(x) | (static_cast<std::uint32_t>(static_cast<std::uint16_t>(y)) << 16));
}
inline constexpr int XFromLParam(std::int64_t lparam) { return static_cast<std::int16_t>(lparam & 0xFFFF); }
inline constexpr int YFromLParam(std::int64_t lparam) { return static_cast<std::int16_t>((lparam >> 16) & 0xFFFF); }

}  // namespace platform
