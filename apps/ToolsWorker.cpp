#include "apps/ToolsWorker.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "apps/BackupList.h"
#include "apps/SplitFit.h"
#include "common/PathComponent.h"
#include "devicelink/PackageName.h"
#include "platform/CommandLine.h"
#include "platform/TextCodec.h"

namespace apps {
namespace {

constexpr const char* kPartialSuffix = ".part";

constexpr const char* kBaseApk = "base.apk";
constexpr int kUnfitSet = 450;  // "%s 不适合本平板：…"

// How one item ended: done, or failed with or without an answer from adb and the tablet.
enum class ItemEnd { Done, Refused, NoAnswer };

// Pulls one remote file to `target` (a path in the backup folder); true when adb reports the
// pull and the file is whole.
bool PullFile(devicelink::CAdbClient& adb, const std::string& remote, const std::string& target) {
    std::error_code error;
    std::filesystem::remove(target, error);
    const auto output = adb.RunCommand("pull " + platform::QuoteArgument(remote) + " " + platform::QuoteArgument(target),
                                       devicelink::CAdbClient::kInstallTimeoutMs);
    const auto pulled = output ? PulledBytes(*output) : std::nullopt;
    const auto size = std::filesystem::file_size(target, error);
    return pulled && !error && size == *pulled;
}

bool PullOne(devicelink::CAdbClient& adb, const CToolsWorker::BackupItem& item, const std::string& backup_folder) {
    // Names come from the tablet: one path component each, or nothing is written.
    if (!common::IsSinglePathComponent(item.name) || item.remote.empty()) return false;
    const std::string target = backup_folder + item.name;
    const std::string partial = backup_folder + "." + item.name + kPartialSuffix;
    std::error_code error;
    std::filesystem::remove_all(partial, error);
    bool whole = true;
    if (item.remote.size() == 1) {
        whole = PullFile(adb, item.remote.front(), partial);
    } else {
        std::filesystem::create_directory(partial, error);
        for (const auto& remote : item.remote) {
            const std::string file = CToolsWorker::ItemName(remote);
            whole = whole && !error && common::IsSinglePathComponent(file) && PullFile(adb, remote, partial + "/" + file);
        }
    }
    if (!whole) {
        std::filesystem::remove_all(partial, error);
        return false;
    }
    if (item.remote.size() > 1) std::filesystem::remove_all(target, error);  // a folder is not replaced by a rename
    std::filesystem::rename(partial, target, error);
    return !error;
}

// The package's APK files on the tablet now (`pm path`), base first; empty for none.
std::vector<std::string> CurrentApkPaths(devicelink::CAdbClient& adb, const std::string& package) {
    if (!devicelink::IsValidPackageName(package)) return {};
    const auto output = adb.RunCommand("shell pm path " + package, devicelink::CAdbClient::kInstallTimeoutMs);
    std::vector<std::string> paths;
    if (!output) return paths;
    std::string_view rest = *output;
    while (!rest.empty()) {
        std::string_view line = platform::TakeLine(rest);
        if (line.ends_with('\r')) line.remove_suffix(1);
        if (line.starts_with("package:") && line.size() > 8) paths.emplace_back(line.substr(8));
    }
    return paths;
}

// One app's backup; when it fails because the app moved (updated meanwhile), once more from
// where it is now.
ItemEnd BackUpOne(devicelink::CAdbClient& adb, const CToolsWorker::BackupItem& item, const std::string& backup_folder) {
    if (PullOne(adb, item, backup_folder)) return ItemEnd::Done;
    if (item.package.empty()) return ItemEnd::Refused;
    CToolsWorker::BackupItem moved = item;
    moved.remote = CurrentApkPaths(adb, item.package);
    if (moved.remote.empty() || moved.remote == item.remote || moved.remote.size() != item.remote.size()) return ItemEnd::Refused;
    return PullOne(adb, moved, backup_folder) ? ItemEnd::Done : ItemEnd::Refused;
}

// A backed-up split set: its APK files, the base first; nothing for a folder without a base.
std::optional<std::vector<std::string>> SplitSet(const std::string& folder) {
    std::vector<std::string> files;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && HasApkExtension(entry.path().filename().string())) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    const auto base = std::find_if(files.begin(), files.end(), [](const std::string& file) { return CToolsWorker::ItemName(file) == kBaseApk; });
    if (base == files.end()) return std::nullopt;
    std::rotate(files.begin(), base, base + 1);
    return files;
}

ItemEnd InstallOne(devicelink::CAdbClient& adb, const std::string& item, std::optional<TabletFit>& tablet, const CToolsWorker::Reports& reports) {
    using devicelink::InstallVerdict;
    std::error_code error;
    InstallVerdict verdict = InstallVerdict::Refused;
    if (!std::filesystem::is_directory(item, error)) {
        verdict = adb.InstallApk(item);
    } else if (const auto files = SplitSet(item)) {
        if (!tablet) {  // asked once a run, when the first set comes
            const auto properties = adb.RunCommand("shell getprop", devicelink::CAdbClient::kVersionTimeoutMs);
            tablet = properties ? ReadTabletFit(*properties) : TabletFit{};
        }
        const FittingSet fitting = FitSet(*files, *tablet);
        const std::string name = CToolsWorker::ItemName(item);
        if (!fitting.fits) {
            if (reports.failed_because) reports.failed_because(name, kUnfitSet);
            return ItemEnd::Refused;
        }
        if (!fitting.left_out.empty() && reports.left_out) {
            std::string names;
            for (const auto& file : fitting.left_out) names += (names.empty() ? "" : "、") + CToolsWorker::ItemName(file);
            reports.left_out(name, names);
        }
        std::string arguments = "install-multiple -r";
        for (const auto& file : fitting.files) arguments += " " + platform::QuoteArgument(file);
        const auto output = adb.RunCommand(arguments, devicelink::CAdbClient::kInstallTimeoutMs);
        verdict = output ? devicelink::InstallVerdictOf(*output) : InstallVerdict::NoAnswer;
    }
    if (const int adb_failure = devicelink::AdbFailureString(verdict)) {
        if (reports.failed_because) reports.failed_because(CToolsWorker::ItemName(item), adb_failure);
        return ItemEnd::Refused;
    }
    return verdict == InstallVerdict::Installed ? ItemEnd::Done : verdict == InstallVerdict::Refused ? ItemEnd::Refused : ItemEnd::NoAnswer;
}

// Runs each item with `one` until one fails (or, `go_on`, to the end) or `cancel` is set.
template <typename Item, typename One>
CToolsWorker::Outcome RunEach(const std::vector<Item>& items, const std::function<std::string(const Item&)>& name_of, One one,
                              platform::Event& cancel, const CToolsWorker::Reports& reports, bool go_on = false) {
    const auto total = static_cast<std::uint32_t>(items.size());
    bool any_failed = false;
    for (std::uint32_t index = 0; index < total; ++index) {
        if (cancel.IsSet()) return CToolsWorker::Outcome::Cancelled;  // no pause between items: a cancel also ends adb
        const std::string name = name_of(items[index]);
        if (reports.progress) reports.progress(total, index, name);
        const ItemEnd end = one(items[index]);
        if (cancel.IsSet()) return CToolsWorker::Outcome::Cancelled;
        if (reports.progress) reports.progress(total, index + 1, name);
        if (end != ItemEnd::Done) {
            if (reports.failed) reports.failed(name, end == ItemEnd::Refused);
            if (!go_on) return CToolsWorker::Outcome::Failed;
            any_failed = true;
        }
    }
    if (cancel.IsSet()) return CToolsWorker::Outcome::Cancelled;
    return any_failed ? CToolsWorker::Outcome::Failed : CToolsWorker::Outcome::Done;
}

}  // namespace

std::string CToolsWorker::ItemName(const std::string& item) { return item.substr(item.rfind('/') + 1); }

std::vector<CToolsWorker::BackupItem> CToolsWorker::BackupItemsFromNames(const std::vector<std::string>& names) {
    std::vector<BackupItem> items;
    for (const auto& name : names) items.push_back({name, {"/data/app/" + name}, {}});
    return items;
}

std::vector<CToolsWorker::BackupItem> CToolsWorker::BackupItemsFromApps(const std::vector<devicelink::AppEntry>& apps) {
    std::vector<BackupItem> items;
    for (const auto& app : apps) {
        if (app.apkPaths.empty()) continue;
        items.push_back({app.apkPaths.size() == 1 ? app.packageName + ".apk" : app.packageName, app.apkPaths, app.packageName});
    }
    return items;
}

CToolsWorker::Outcome CToolsWorker::RunBackup(devicelink::CAdbClient& adb, const std::vector<BackupItem>& items,
                                              const std::string& backup_folder, platform::Event& cancel, const Reports& reports) {
    return RunEach<BackupItem>(
        items, [](const BackupItem& item) { return item.name; },
        [&](const BackupItem& item) { return BackUpOne(adb, item, backup_folder); }, cancel, reports, true);
}

CToolsWorker::Outcome CToolsWorker::RunInstalls(devicelink::CAdbClient& adb, const std::vector<std::string>& items, platform::Event& cancel,
                                                const Reports& reports) {
    std::optional<TabletFit> tablet;
    return RunEach<std::string>(
        items, [](const std::string& item) { return ItemName(item); }, [&](const std::string& item) { return InstallOne(adb, item, tablet, reports); },
        cancel, reports);
}

}  // namespace apps
