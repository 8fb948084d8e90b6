/*
 * Finds the removable card in two rounds: one listing of /storage, then, if that gave no card, one
 * Stat after another of the older paths until one is a folder.
 */
#include "files/StorageRoots.h"

#include <vector>

#include "devicelink/AdbDeviceReplies.h"

namespace files {

std::optional<std::string> FindSdCard(devicelink::SyncSession& session) {
    std::optional<std::string> card;
    session.List("/storage", [&](std::vector<devicelink::RemoteEntry>&& batch) {
        for (const auto& entry : batch)
            if (!card && entry.IsFolder() && devicelink::IsRemovableVolumeId(entry.name)) card = "/storage/" + entry.name;
        return true;
    });
    // A volume found by its id spares the Stat calls.
    if (card) return card;
    for (const char* older : {"/storage/sdcard1", "/storage/extSdCard", "/mnt/extSdCard", "/mnt/external_sd"}) {
        const auto entry = session.Stat(older);
        if (entry && entry->IsFolder()) return older;
    }
    return std::nullopt;
}

}  // namespace files
