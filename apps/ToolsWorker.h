#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "devicelink/AdbClient.h"
#include "devicelink/AppListReply.h"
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
        // The item that ended the run, and whether adb and the tablet answered for it (a refusal)
        // or not (adb or its server gone, the tablet silent, the time limit).
        std::function<void(const std::string& name, bool answered)> failed;
        // A split set installed without the splits that do not fit the tablet (their file
        // names, "、" between them).
        std::function<void(const std::string& name, const std::string& left_out)> left_out;
        // Why an item failed, when it is known in words (a string number, with the item's
        // name for its place holder): a set none of whose ABI splits fits, adb's own failure.
        std::function<void(const std::string& name, int why)> failed_because;
    };

    // What one app's backup is: the name it gets in the backup folder and its files on the
    // tablet. One file: a file of that name; a base APK with splits: a folder of that name
    // holding each file under its own name (base.apk, split_*.apk).
    struct BackupItem {
        std::string name;
        std::vector<std::string> remote;
        // The package, when known: its files are looked up again when a pull finds them gone
        // (an app updated meanwhile has moved to a new folder).
        std::string package;
        bool operator==(const BackupItem&) const = default;
    };
    // The files a listing of /data/app names (an Android that lets the shell list it).
    static std::vector<BackupItem> BackupItemsFromNames(const std::vector<std::string>& names);
    // The user apps as the package manager lists them (a current Android): "<package>.apk",
    // or the folder "<package>" for an app with splits. Apps without paths are left out.
    static std::vector<BackupItem> BackupItemsFromApps(const std::vector<devicelink::AppEntry>& apps);

    // Backs up every item until `cancel` is set: one that fails is reported (`failed`) and the
    // others go on; Failed when any failed. An item counts only when adb reports each pull and
    // each file arrived whole; it is pulled under a temporary name (not "*.apk") and renamed
    // then, so a failed or cancelled pull leaves an earlier backup of the same name as it was.
    static Outcome RunBackup(devicelink::CAdbClient& adb, const std::vector<BackupItem>& items, const std::string& backup_folder,
                             platform::Event& cancel, const Reports& reports);
    // Installs local `items` (restore, batch install) until one fails or `cancel` is set: an
    // APK file with "install -r", a backed-up split set (a folder) with "install-multiple -r",
    // its base first and only the splits that fit the tablet (its ABI and density, FitSet).
    static Outcome RunInstalls(devicelink::CAdbClient& adb, const std::vector<std::string>& items, platform::Event& cancel,
                               const Reports& reports);

    // The name shown for an item: a path's last component.
    static std::string ItemName(const std::string& item);
};

}  // namespace apps
