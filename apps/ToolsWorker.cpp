#include "apps/ToolsWorker.h"

#include <algorithm>
#include <filesystem>
#include <optional>

#include "apps/BackupList.h"
#include "apps/SplitFit.h"
#include "common/PathComponent.h"
#include "common/StringTable.h"
#include "devicelink/PackageName.h"
#include "platform/CommandLine.h"
#include "platform/TextCodec.h"

namespace apps {
namespace {

// Together with a leading dot it makes the partial name: "a.apk" is pulled as ".a.apk.part".
constexpr const char* kPartialSuffix = ".part";

constexpr const char* kBaseApk = "base.apk";
constexpr int kUnfitSet = 450;  // "其中没有适合本平板处理器的部分…"

// How one item ended: done; refused, with why in words where that is known; lost, adb having
// said that the tablet or the link went (the items after it would fail the same way); or
// without an answer from adb and the tablet.
struct ItemEnd {
    enum Kind { Done, Refused, Lost, NoAnswer };
    ItemEnd(Kind end, std::string words = {}, int adb_text = 0) : kind(end), why(std::move(words)), adb_failure(adb_text) {}
    Kind kind;
    std::string why;
    int adb_failure;
};

// Pulls one remote file to `target` (a path in the backup folder): Done when adb reports the
// pull and the file is whole; Refused when adb said why not (an error line); else NoAnswer.
ItemEnd::Kind PullFile(devicelink::CAdbClient& adb, const std::string& remote, const std::string& target) {
    std::error_code error;
    std::filesystem::remove(target, error);
    const auto output = adb.RunCommand("pull " + platform::QuoteArgument(remote) + " " + platform::QuoteArgument(target),
                                       devicelink::CAdbClient::kInstallTimeoutMs);
    const auto pulled = output ? PulledBytes(*output) : std::nullopt;
    const auto size = std::filesystem::file_size(target, error);
    if (pulled && !error && size == *pulled) return ItemEnd::Done;
    return output && output->find("error:") != std::string::npos ? ItemEnd::Refused : ItemEnd::NoAnswer;
}

ItemEnd::Kind PullOne(devicelink::CAdbClient& adb, const CToolsWorker::BackupItem& item, const std::string& backup_folder) {
    // Names come from the tablet: one path component each, or nothing is written.
    if (!common::IsSinglePathComponent(item.name) || item.remote.empty()) return ItemEnd::Refused;
    const std::string target = backup_folder + item.name;
    const std::string partial = backup_folder + "." + item.name + kPartialSuffix;
    std::error_code error;
    std::filesystem::remove_all(partial, error);
    auto end = ItemEnd::Done;
    if (item.remote.size() == 1) {
        end = PullFile(adb, item.remote.front(), partial);
    } else {
        std::filesystem::create_directory(partial, error);
        for (const auto& remote : item.remote) {
            if (end != ItemEnd::Done) break;
            const std::string file = CToolsWorker::ItemName(remote);
            end = error || !common::IsSinglePathComponent(file) ? ItemEnd::Refused : PullFile(adb, remote, partial + "/" + file);
        }
    }
    if (end != ItemEnd::Done) {
        std::filesystem::remove_all(partial, error);
        return end;
    }
    if (item.remote.size() > 1) std::filesystem::remove_all(target, error);  // a folder is not replaced by a rename
    std::filesystem::rename(partial, target, error);
    return error ? ItemEnd::Refused : ItemEnd::Done;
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
    const auto first = PullOne(adb, item, backup_folder);
    if (first != ItemEnd::Refused || item.package.empty()) return {first};
    CToolsWorker::BackupItem moved = item;
    moved.remote = CurrentApkPaths(adb, item.package);
    if (moved.remote.empty() || moved.remote == item.remote || moved.remote.size() != item.remote.size()) return {ItemEnd::Refused};
    return {PullOne(adb, moved, backup_folder)};
}

// A backed-up split set: its APK files, the base first; nothing for a folder without a base.
std::optional<std::vector<std::string>> SplitSet(const std::string& folder) {
    std::vector<std::string> files;
    // A folder that cannot be read gives an empty loop, hence no base and no set.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        if (entry.is_regular_file(error) && HasApkExtension(entry.path().filename().string())) files.push_back(entry.path());
    // Directory order is unspecified, so sorting makes the command repeatable. The rotate then
    // moves the base alone: a.apk, base.apk, c.apk becomes base.apk, a.apk, c.apk.
    std::sort(files.begin(), files.end());
    const auto base = std::find_if(files.begin(), files.end(), [](const std::string& file) { return CToolsWorker::ItemName(file) == kBaseApk; });
    if (base == files.end()) return std::nullopt;
    std::rotate(files.begin(), base, base + 1);
    return files;
}

ItemEnd InstallOne(devicelink::CAdbClient& adb, const std::string& item, std::optional<TabletFit>& tablet, const CToolsWorker::Reports& reports) {
    using devicelink::InstallVerdict;
    std::error_code error;
    devicelink::InstallResult result{InstallVerdict::Refused, {}};
    if (!std::filesystem::is_directory(item, error)) {
        result = adb.InstallApk(item);
    } else if (const auto files = SplitSet(item)) {
        if (!tablet) {  // asked once a run, when the first set comes
            const auto properties = adb.RunCommand("shell getprop", devicelink::CAdbClient::kVersionTimeoutMs);
            tablet = properties ? ReadTabletFit(*properties) : TabletFit{};
        }
        const FittingSet fitting = FitSet(*files, *tablet);
        const std::string name = CToolsWorker::ItemName(item);
        if (!fitting.fits) return {ItemEnd::Refused, common::LoadString(kUnfitSet)};
        if (!fitting.left_out.empty() && reports.left_out) {
            std::string names;
            for (const auto& file : fitting.left_out) names += (names.empty() ? "" : "、") + CToolsWorker::ItemName(file);
            reports.left_out(name, names);
        }
        std::string arguments = "install-multiple -r";
        for (const auto& file : fitting.files) arguments += " " + platform::QuoteArgument(file);
        const auto output = adb.RunCommand(arguments, devicelink::CAdbClient::kInstallTimeoutMs);
        result = output ? devicelink::InstallResultOf(*output) : devicelink::InstallResult{};
    }
    switch (result.verdict) {
        case InstallVerdict::Installed: return {ItemEnd::Done};
        case InstallVerdict::Refused:
        case InstallVerdict::FileUnreadable: return {ItemEnd::Refused, devicelink::InstallFailureText(result), devicelink::AdbFailureString(result.verdict)};
        case InstallVerdict::NoDevice:
        case InstallVerdict::TransferBroken: return {ItemEnd::Lost, devicelink::InstallFailureText(result), devicelink::AdbFailureString(result.verdict)};
        case InstallVerdict::NoAnswer: break;
    }
    return {ItemEnd::NoAnswer};
}

// Runs each item with `one` until `cancel` is set or the tablet is lost or silent: an item that
// adb or the tablet refused is reported and the next one goes on.
template <typename Item, typename One>
CToolsWorker::Outcome RunEach(const std::vector<Item>& items, const std::function<std::string(const Item&)>& name_of, One one,
                              platform::Event& cancel, const CToolsWorker::Reports& reports) {
    const auto total = static_cast<std::uint32_t>(items.size());
    bool any_failed = false;
    for (std::uint32_t index = 0; index < total; ++index) {
        if (cancel.IsSet()) return CToolsWorker::Outcome::Cancelled;  // no pause between items: a cancel also ends adb
        const std::string name = name_of(items[index]);
        if (reports.progress) reports.progress(total, index, name);
        const ItemEnd end = one(items[index]);
        if (cancel.IsSet()) return CToolsWorker::Outcome::Cancelled;
        if (reports.progress) reports.progress(total, index + 1, name);
        if (end.kind != ItemEnd::Done) {
            if (reports.failed) reports.failed({name, end.kind != ItemEnd::NoAnswer, end.why, end.adb_failure});
            if (end.kind == ItemEnd::Lost || end.kind == ItemEnd::NoAnswer) return CToolsWorker::Outcome::Failed;
            any_failed = true;
        }
    }
    if (cancel.IsSet()) return CToolsWorker::Outcome::Cancelled;
    return any_failed ? CToolsWorker::Outcome::Failed : CToolsWorker::Outcome::Done;
}

}  // namespace

// Without a slash rfind gives npos, and npos + 1 wraps to 0, so the whole string is returned.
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
        [&](const BackupItem& item) { return BackUpOne(adb, item, backup_folder); }, cancel, reports);
}

CToolsWorker::Outcome CToolsWorker::RunInstalls(devicelink::CAdbClient& adb, const std::vector<std::string>& items, platform::Event& cancel,
                                                const Reports& reports) {
    std::optional<TabletFit> tablet;
    return RunEach<std::string>(
        items, [](const std::string& item) { return ItemName(item); }, [&](const std::string& item) { return InstallOne(adb, item, tablet, reports); },
        cancel, reports);
}

}  // namespace apps
