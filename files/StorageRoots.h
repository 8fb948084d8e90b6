#pragma once

#include <optional>
#include <string>

#include "devicelink/SyncSession.h"

namespace files {

// The shared storage as every Android names it for the shell user: /sdcard (a link to
// /storage/emulated/<user> from Android 4.2, /mnt/sdcard before).
inline constexpr const char* kSharedStorage = "/sdcard";

// The removable card's folder: the first volume under /storage named by its id
// ("/storage/3A4B-1C2D"), else the names older tablets gave it (/storage/sdcard1,
// /storage/extSdCard, /mnt/extSdCard, /mnt/external_sd); nothing without a card.
std::optional<std::string> FindSdCard(devicelink::SyncSession& session);

}  // namespace files
