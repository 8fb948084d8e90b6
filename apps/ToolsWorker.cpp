#include "apps/ToolsWorker.h"

#include <filesystem>

#include "apps/BackupList.h"
#include "common/PathComponent.h"
#include "platform/CommandLine.h"

namespace apps {
namespace {

constexpr const char* kPartialSuffix = ".part";

bool PullOne(devicelink::CAdbClient& adb, const std::string& name, const std::string& backup_folder) {
    // Names come from the tablet: one path component, or nothing is written.
    if (!shell::IsSinglePathComponent(name)) return false;
    const std::string target = backup_folder + name;
    const std::string partial = backup_folder + "." + name + kPartialSuffix;
    std::error_code error;
    std::filesystem::remove(partial, error);
    const auto output = adb.RunCommand("pull " + platform::QuoteArgument("/data/app/" + name) + " " + platform::QuoteArgument(partial),
                                       platform::kInfinite);
    const auto pulled = output ? PulledBytes(*output) : std::nullopt;
    const auto size = std::filesystem::file_size(partial, error);
    if (!pulled || error || size != *pulled) {
        std::filesystem::remove(partial, error);
        return false;
    }
    std::filesystem::rename(partial, target, error);
    return !error;
}

}  // namespace

std::string CToolsWorker::ItemName(const std::string& item) { return item.substr(item.rfind('/') + 1); }

CToolsWorker::Outcome CToolsWorker::RunList(devicelink::CAdbClient& adb, int mode, const std::vector<std::string>& items,
                                            const std::string& backup_folder, platform::Event& cancel, const Reports& reports) {
    const auto total = static_cast<std::uint32_t>(items.size());
    for (std::uint32_t index = 0; index < total; ++index) {
        if (cancel.IsSet()) return Outcome::Cancelled;  // no pause between items: a cancel also ends adb
        const std::string& item = items[index];
        const std::string name = mode == kBackup ? item : ItemName(item);
        if (reports.progress) reports.progress(total, index, name);
        const bool ok = mode == kBackup ? PullOne(adb, item, backup_folder) : adb.InstallApk(item, platform::kInfinite);
        if (cancel.IsSet()) return Outcome::Cancelled;
        if (reports.progress) reports.progress(total, index + 1, name);
        if (!ok) return Outcome::Failed;
    }
    return cancel.IsSet() ? Outcome::Cancelled : Outcome::Done;
}

}  // namespace apps
