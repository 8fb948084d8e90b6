#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devicelink/AdbClient.h"
#include "platform/Waitable.h"

namespace apps {

// The tools page's list operations without any window: backup pulls /data/app files into the
// backup folder, restore and batch install install local APKs, one item after another.
class CToolsWorker {
public:
    enum Mode { kBackup = 0, kRestore = 1, kBatchInstall = 2 };
    enum class Outcome { Done, Failed, Cancelled };

    struct Reports {
        std::function<void(std::uint32_t total, std::uint32_t done, const std::string& name)> progress;
    };

    // Runs `items` (backup: names in /data/app; else local paths) until one fails or
    // `cancel` is set. A backup item counts only when adb reports the pull and the file
    // arrived whole; it is pulled under a temporary name (not "*.apk") and renamed then, so a
    // failed or cancelled pull leaves an earlier backup of the same name as it was.
    static Outcome RunList(devicelink::CAdbClient& adb, int mode, const std::vector<std::string>& items,
                           const std::string& backup_folder, platform::Event& cancel, const Reports& reports);

    // The name shown for an item: a path's last component.
    static std::string ItemName(const std::string& item);
};

}  // namespace apps
