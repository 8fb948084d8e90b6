#include "devicelink/TabletRoute.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "devicelink/ADBSocketMan.h"
#include "devicelink/AdbDeviceReplies.h"
#include "devicelink/PackageReplies.h"
#include "platform/ChildProcess.h"
#include "platform/Diagnostics.h"

namespace devicelink {
namespace {

// Guards chosen_route. Callers get their own shared_ptr, so a route in use stays alive after
// another one is chosen.
std::mutex route_lock;
std::shared_ptr<ITabletRoute> chosen_route;

constexpr int kRequestFailed = 1, kReplyNotLoaded = 2, kWalkStopped = 3;
// Paths per stat request: the command line stays well under a device's smallest payload.
constexpr std::size_t kPathsPerStat = 24;
constexpr std::size_t kPathsPerSyncStat = 100;

// The files of `all` that `facts` does not size yet.
std::vector<std::string> Unsized(const std::vector<std::string>& all, const std::map<std::string, FileFacts>& facts) {
    std::vector<std::string> unsized;
    for (const auto& file : all)
        if (!facts.count(file)) unsized.push_back(file);
    return unsized;
}

// `ls -l` names a file by its whole path (toybox) or its last part (toolbox): a last part
// counts when no other file of the batch has it.
void TakeListedFacts(const std::vector<std::string>& batch, const std::map<std::string, FileFacts>& listed, std::map<std::string, FileFacts>& facts) {
    const auto last_part = [](const std::string& path) { return path.substr(path.rfind('/') + 1); };
    for (const auto& file : batch) {
        if (const auto whole = listed.find(file); whole != listed.end()) {
            facts[file] = whole->second;
            continue;
        }
        const std::string name = last_part(file);
        const auto part = listed.find(name);
        if (part != listed.end() && std::count_if(batch.begin(), batch.end(), [&](const std::string& other) { return last_part(other) == name; }) == 1)
            facts[file] = part->second;
    }
}

}  // namespace

bool CompanionRoute::ListApps(bool system, const std::function<bool(AppEntry&&)>& each) {
    const int code = channel_.RunRequestCycle(system ? "LGetAPKInfo_sys" : "LGetAPKInfo", kRequestFailed, [&](const std::string& path) {
        AppListReader reader;
        if (!reader.Open(path)) return kReplyNotLoaded;
        // Entries are handed over while the reply is still being read, so a later failure can
        // leave the caller with part of the list.
        for (AppEntry entry; reader.Next(entry);)
            if (!each(std::move(entry))) return kWalkStopped;
        return 0;
    });
    // A walk that `each` stops also ends up false, so false alone does not mean that the tablet
    // failed.
    return code == 0;
}

std::optional<std::string> CompanionRoute::SimpleAppList() {
    std::optional<std::string> json;
    // The cycle's code is not needed: when the callback never runs, json stays empty and that is
    // the answer.
    channel_.RunRequestCycle("LGetAPPSimpleList", kRequestFailed, [&](const std::string& path) {
        json = AppSimpleListJson(path);
        return 0;
    });
    return json;
}

std::optional<std::string> AdbOnlyRoute::SimpleAppList() {
    std::vector<std::pair<std::string, std::uint32_t>> apps;
    // This callback never stops the walk, so false here can only mean a failed request.
    if (!ListApps(false, [&](AppEntry&& entry) {
            apps.emplace_back(entry.packageName, VersionCodeNumber(entry.versionCode));
            return true;
        }))
        return std::nullopt;
    return SimpleListJson(apps);
}

bool AdbOnlyRoute::ListApps(bool system, const std::function<bool(AppEntry&&)>& each) {
    const ShellReply listed = Shell(std::string("pm list packages -f ") + (system ? "-s" : "-3"));
    if (!listed.reply.okay || listed.exit_code > 0) return false;
    const auto packages = ReadPackagePaths(listed.output);
    const ShellReply dumped = Shell("dumpsys package packages");
    if (!dumped.reply.okay) return false;
    const auto dumps = ReadPackageDump(dumped.output);

    // Each app's files: the listed base APK, then its splits beside it.
    std::vector<std::vector<std::string>> files;
    std::vector<std::string> every_file;
    for (const auto& [package, base] : packages) {
        std::vector<std::string> apks{base};
        if (const auto dump = dumps.find(package); dump != dumps.end())
            for (const auto& split : dump->second.splits) apks.push_back(base.substr(0, base.rfind('/') + 1) + "split_" + split + ".apk");
        every_file.insert(every_file.end(), apks.begin(), apks.end());
        files.push_back(std::move(apks));
    }
    std::map<std::string, FileFacts> facts;
    for (std::size_t at = 0; at < every_file.size(); at += kPathsPerStat) {
        std::string command = "stat -c '%s %Y %n'";
        for (std::size_t i = at; i < std::min(every_file.size(), at + kPathsPerStat); ++i) command += " " + TabletShellQuoted(every_file[i]);
        const ShellReply stat = Shell(command);
        if (!stat.reply.okay) return false;
        facts.merge(ReadStatLines(stat.output));
    }
    // A tablet without stat (Android before 6) tells sizes by `ls -l`; what that leaves comes
    // through the sync protocol, which every Android has: no size is a silent 0.
    const std::vector<std::string> unstated = Unsized(every_file, facts);
    for (std::size_t at = 0; at < unstated.size(); at += kPathsPerStat) {
        const std::vector<std::string> batch(unstated.begin() + static_cast<std::ptrdiff_t>(at),
                                             unstated.begin() + static_cast<std::ptrdiff_t>(std::min(unstated.size(), at + kPathsPerStat)));
        std::string command = "ls -l";
        for (const auto& file : batch) command += " " + TabletShellQuoted(file);
        const ShellReply listed_long = Shell(command);
        if (!listed_long.reply.okay) return false;
        TakeListedFacts(batch, ReadLsLongLines(listed_long.output), facts);
    }
    const std::vector<std::string> unsized = Unsized(every_file, facts);
    // A batch a connection, as each connection has one deadline.
    for (std::size_t at = 0; at < unsized.size(); at += kPathsPerSyncStat) {
        const std::vector<std::string> batch(unsized.begin() + static_cast<std::ptrdiff_t>(at),
                                             unsized.begin() + static_cast<std::ptrdiff_t>(std::min(unsized.size(), at + kPathsPerSyncStat)));
        const auto stats = host_.StatFiles(serial_, batch);
        if (!stats) return false;
        for (const auto& [file, stat] : *stats) facts[file] = {stat.size, stat.time};
    }

    for (std::size_t i = 0; i < packages.size(); ++i) {
        const auto& [package, base] = packages[i];
        if (package == kCompanionPackage) continue;
        AppEntry entry;
        entry.packageName = package;
        entry.label = package;
        if (const auto dump = dumps.find(package); dump != dumps.end()) {
            entry.versionCode = dump->second.version_code;
            entry.versionName = dump->second.version_name;
        }
        for (const auto& file : files[i]) {
            const auto fact = facts.find(file);
            entry.apkSizes.push_back(fact == facts.end() ? 0 : fact->second.size);
            if (fact == facts.end()) continue;
            entry.size += fact->second.size;
            if (file == base) {
                entry.modified = fact->second.modified;
                entry.baseSize = fact->second.size;
            }
        }
        entry.apkPaths = files[i];
        if (!each(std::move(entry))) return false;
    }
    return true;
}

std::optional<std::string> AdbOnlyRoute::Features() {
    {
        std::lock_guard guard(features_lock_);
        if (features_) return features_;
    }
    // Asked outside the lock: two threads asking at once both get the same answer.
    const HostReply features = host_.Query("host-serial:" + serial_ + ":features");
    if (!features.okay) return std::nullopt;
    std::lock_guard guard(features_lock_);
    features_ = features.text;
    return features_;
}

ShellReply AdbOnlyRoute::Shell(const std::string& command) {
    const auto features = Features();
    if (!features) return {};
    ShellReply reply = host_.Shell(serial_, command, *features);
    // A reply cut short is asked once more, then reported: never taken for the whole output.
    if (reply.reply.okay && !reply.complete) reply = host_.Shell(serial_, command, *features);
    if (reply.reply.okay && !reply.complete) {
        platform::OutputDebugString("the tablet's reply to \"" + command.substr(0, command.find(' ')) + " …\" broke off twice\n");
        reply.reply.okay = false;
    }
    // Before shell_v2 the shell runs in a pty, which turns every LF into CR LF: undone here, so
    // every reader sees the tablet's own text.
    if (!HasAdbFeature(*features, "shell_v2")) reply.output = WithoutPtyLineEnds(reply.output);
    return reply;
}

std::optional<std::string> AdbOnlyRoute::ReadFileRange(const std::string& path, std::uint64_t offset, std::uint64_t length) {
    const auto features = Features();
    if (!features || length == 0 || length > kMaxRangeBytes) return std::nullopt;
    std::optional<std::string> bytes;
    if (HasAdbFeature(*features, "shell_v2") || HasAdbFeature(*features, "cmd")) {
        // exec: carries dd's bytes as they are; toybox dd reads exact bytes from Android 10.
        if (dd_byte_flags_ != ByteFlags::kRefused) {
            bytes = host_.Exec(serial_, "dd if=" + TabletShellQuoted(path) + " bs=65536 skip=" + std::to_string(offset) +
                                            " count=" + std::to_string(length) + " iflag=skip_bytes,count_bytes 2>/dev/null",
                               length);
            if (bytes && bytes->size() == length) {
                dd_byte_flags_ = ByteFlags::kKnown;
                return bytes;
            }
            if (dd_byte_flags_ == ByteFlags::kKnown) return std::nullopt;  // the file is shorter
        }
        bytes = ReadBlocksThroughExec(path, offset, length);
        if (bytes && bytes->size() == length) dd_byte_flags_ = ByteFlags::kRefused;
    } else {
        // Older: the shell's pty would mangle binary output, so dd writes a file instead.
        bytes = ReadBlocksThroughScratchFile(path, offset, length);
    }
    if (!bytes) bytes = ReadThroughWholePull(path, offset, length);
    if (!bytes || bytes->size() != length) return std::nullopt;
    return bytes;
}

namespace {

// The whole blocks around a range, as dd counts them, and the range cut out of what dd gave.
struct BlockSpan {
    BlockSpan(std::uint64_t range_offset, std::uint64_t range_length)
        : offset(range_offset), length(range_length), first(range_offset / AdbOnlyRoute::kRangeBlockBytes),
          count((range_offset + range_length + AdbOnlyRoute::kRangeBlockBytes - 1) / AdbOnlyRoute::kRangeBlockBytes - first) {}
    // " bs=512 skip=… count=…"
    std::string DdWords() const {
        return " bs=" + std::to_string(AdbOnlyRoute::kRangeBlockBytes) + " skip=" + std::to_string(first) + " count=" + std::to_string(count);
    }
    std::uint64_t Bytes() const { return count * AdbOnlyRoute::kRangeBlockBytes; }
    // Nothing when dd gave nothing; a shorter text when the file ends before the range does.
    std::optional<std::string> Cut(const std::optional<std::string>& blocks) const {
        if (!blocks || blocks->empty()) return std::nullopt;
        const std::uint64_t skip = offset - first * AdbOnlyRoute::kRangeBlockBytes;
        return blocks->size() < skip + length ? std::string() : blocks->substr(skip, length);
    }
    std::uint64_t offset, length, first, count;
};

}  // namespace

std::optional<std::string> AdbOnlyRoute::ReadBlocksThroughExec(const std::string& path, std::uint64_t offset, std::uint64_t length) {
    const BlockSpan span(offset, length);
    return span.Cut(host_.Exec(serial_, "dd if=" + TabletShellQuoted(path) + span.DdWords() + " 2>/dev/null", span.Bytes()));
}

std::optional<std::string> AdbOnlyRoute::ReadBlocksThroughScratchFile(const std::string& path, std::uint64_t offset, std::uint64_t length) {
    const BlockSpan span(offset, length);
    static std::atomic<unsigned> next_scratch{0};  // one name per read of this program
    const std::string scratch = std::string(kScratchFolder) + "davira-range-" + std::to_string(platform::CurrentProcessId()) + "-" +
                                std::to_string(next_scratch++);
    Shell("dd if=" + TabletShellQuoted(path) + " of=" + scratch + span.DdWords());
    const auto blocks = host_.PullFile(serial_, scratch, span.Bytes());
    Shell("rm " + scratch);
    return span.Cut(blocks);
}

std::optional<std::string> AdbOnlyRoute::ReadThroughWholePull(const std::string& path, std::uint64_t offset, std::uint64_t length) {
    std::lock_guard guard(pulled_lock_);
    if (pulled_path_ != path) {
        auto whole = host_.PullFile(serial_, path, kMaxWholePullBytes);
        if (!whole) return std::nullopt;
        pulled_path_ = path;
        pulled_bytes_ = std::move(*whole);
    }
    if (offset + length > pulled_bytes_.size()) return std::string();
    return pulled_bytes_.substr(offset, length);
}

void AdbOnlyRoute::KeepLocale(const std::map<std::string, std::string>& properties) {
    const auto property = [&](const char* key) {
        const auto it = properties.find(key);
        return it == properties.end() ? std::string() : it->second;
    };
    std::string locale = property("persist.sys.locale");
    if (locale.empty()) locale = property("ro.product.locale");
    if (locale.empty() && !property("persist.sys.language").empty())
        locale = property("persist.sys.language") + (property("persist.sys.country").empty() ? "" : "-" + property("persist.sys.country"));
    std::lock_guard guard(features_lock_);
    locale_ = std::move(locale);
}

std::string AdbOnlyRoute::Locale() {
    {
        std::lock_guard guard(features_lock_);
        if (locale_) return *locale_;
    }
    // Only when the device was not asked through this route yet: its answer holds it.
    const ShellReply reply = Shell("getprop");
    if (!reply.reply.okay) return {};
    KeepLocale(ReadGetprop(reply.output));
    std::lock_guard guard(features_lock_);
    return locale_.value_or("");
}

int AdbOnlyRoute::GetDeviceInfo(DeviceDetails& details) {
    // The kernel's release first: getprop's values may run over lines, so nothing follows it.
    const ShellReply reply = Shell("uname -r; getprop");
    if (!reply.reply.okay) return kDeviceInfoConnectFailed;
    std::string_view output = reply.output;
    const std::size_t first_end = output.find('\n');
    const std::string kernel = first_end != std::string_view::npos && !output.starts_with('[') ? std::string(output.substr(0, first_end)) : "";
    const auto properties = ReadGetprop(output);
    const auto model = properties.find("ro.product.model");
    if (model == properties.end()) return kDeviceInfoNoElement;
    KeepLocale(properties);
    const auto property = [&](const char* key) {
        const auto it = properties.find(key);
        return it == properties.end() ? std::string() : it->second;
    };
    details = {model->second, property("ro.build.version.release"), kernel, property("ro.product.manufacturer"), {}};
    return 0;
}

int AdbOnlyRoute::GetStorageInfo(StorageFigures& figures) {
    const ShellReply reply = Shell("df");
    if (!reply.reply.okay) return kStorageConnectFailed;
    const auto read = ReadDf(reply.output);
    if (!read) return kStorageNoElement;
    // Written only after a successful parse, so on failure the caller's figures keep their old
    // values.
    figures = *read;
    return 0;
}

std::shared_ptr<ITabletRoute> CurrentTabletRoute() {
    std::lock_guard guard(route_lock);
    if (chosen_route) return chosen_route;
    if (!CompanionChannel) return nullptr;
    // Each call makes a new wrapper that holds just a reference, so the channel must outlive every
    // route handed out.
    return std::make_shared<CompanionRoute>(*CompanionChannel);
}

void SetTabletRoute(std::shared_ptr<ITabletRoute> route) {
    std::lock_guard guard(route_lock);
    // This may destroy the previous route while route_lock is held, so a route's destructor must
    // not call CurrentTabletRoute or SetTabletRoute.
    chosen_route = std::move(route);
}

std::optional<ListedDevice> SoleListedDevice(const AdbHostClient& host) {
    const HostReply reply = host.Query("host:devices");
    if (!reply.okay) return std::nullopt;
    const auto devices = ReadDeviceList(reply.text);
    // Devices in every state count here: one offline and one ready tablet give nothing, whereas
    // SoleDeviceSerial returns the ready one's serial.
    if (devices.size() != 1) return std::nullopt;
    return devices.front();
}

std::optional<std::string> SoleDeviceSerial(const AdbHostClient& host) {
    const HostReply reply = host.Query("host:devices");
    if (!reply.okay) return std::nullopt;
    std::optional<std::string> serial;
    for (const auto& device : ReadDeviceList(reply.text)) {
        if (device.state != "device") continue;
        // A second ready device makes the choice ambiguous, so the serial already found is
        // dropped.
        if (serial) return std::nullopt;
        serial = device.serial;
    }
    return serial;
}

}  // namespace devicelink
