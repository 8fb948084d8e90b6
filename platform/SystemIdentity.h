#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace platform {

// The hardware address of the first network adapter (by interface index) that is not a
// loopback and has a non-zero address; nothing when there is none.
std::optional<std::array<std::uint8_t, 6>> FirstAdapterAddress();

// The Windows locale id of the user's locale (LC_ALL, else LC_MESSAGES, else LANG):
// zh_CN 2052, en_US 1033 and so on; 1033 for "C", "POSIX" and unknown locales.
std::uint32_t SystemLocaleId();
std::uint32_t LocaleIdOf(std::string_view locale_name);

}  // namespace platform
