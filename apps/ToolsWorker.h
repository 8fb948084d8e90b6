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

    // An item that failed: its name, whether adb and the tablet answered for it (a refusal) or
    // not (adb or its server gone, the tablet silent or unplugged, the time limit), why in
    // words where that is known, and adb's own failure as a string number (0: none).
    struct ItemFailure {
        std::string name;
        bool answered = true;
        std::string why;
        int adb_failure = 0;
    };
    struct Reports {
        std::function<void(std::uint32_t total, std::uint32_t done, const std::string& name)> progress;
        std::function<void(const ItemFailure& failure)> failed;
        // A split set installed without the splits that do not fit the tablet (their file
        // names, "、" between them).
        std::function<void(const std::string& name, const std::string& left_out)> left_out;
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
    // others go on, unless adb or the tablet did not answer for it; Failed when any failed. An item counts only when adb reports each pull and
    // each file arrived whole; it is pulled under a temporary name (not "*.apk") and renamed
    // then, so a failed or cancelled pull leaves an earlier backup of the same name as it was.
    static Outcome RunBackup(devicelink::CAdbClient& adb, const std::vector<BackupItem>& items, const std::string& backup_folder,
                             platform::Event& cancel, const Reports& reports);
    // Installs local `items` (restore, batch install) the same way (a refused item is reported
    // and the next goes on; one not answered for ends the run) until `cancel` is set: an
    // APK file with "install -r", a backed-up split set (a folder) with "install-multiple -r",
    // its base first and only the splits that fit the tablet (its ABI and density, FitSet).
    static Outcome RunInstalls(devicelink::CAdbClient& adb, const std::vector<std::string>& items, platform::Event& cancel,
                               const Reports& reports);

    // The name shown for an item: a path's last component.
    static std::string ItemName(const std::string& item);
};

}  // namespace apps
