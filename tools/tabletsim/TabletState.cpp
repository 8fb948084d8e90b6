#include "tools/tabletsim/TabletState.h"

#include <chrono>
#include <string_view>
#include <thread>

#include "devicelink/PackageName.h"
#include "tools/tabletsim/CompanionReplies.h"

namespace tabletsim {
namespace {

constexpr const char* kAppFolder = "/data/app/";

// Shell words: blanks separate, single quotes group, redirections are dropped.
std::vector<std::string> ShellWords(const std::string& command) {
    std::vector<std::string> words;
    std::string word;
    bool quoted = false, any = false, escaped = false;
    for (const char c : command) {
        if (escaped) {
            word += c;
            escaped = false;
        } else if (c == '\\' && !quoted) {
            escaped = any = true;  // as sh: the next character stands for itself
        } else if (c == '\'') {
            quoted = !quoted;
            any = true;
        } else if (!quoted && (c == ' ' || c == '\t')) {
            if (any && !(word.starts_with('<') || word.starts_with('>'))) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += c;
            any = true;
        }
    }
    if (any && !(word.starts_with('<') || word.starts_with('>'))) words.push_back(word);
    return words;
}

std::string ApkFileOf(const std::string& package) { return std::string(kAppFolder) + package + "-1.apk"; }

}  // namespace

TabletState::TabletState() = default;

void TabletState::AddPackage(AppPackage package) {
    std::lock_guard guard(lock_);
    if (!package.system)
        files_[ApkFileOf(package.package)] =
            package.apk_bytes.empty() ? std::string(package.size > 0 && package.size < 4096 ? package.size : 4096, 'A') : package.apk_bytes;
    packages_[package.package] = std::move(package);
}

std::vector<AppPackage> TabletState::Packages() const {
    std::lock_guard guard(lock_);
    std::vector<AppPackage> all;
    for (const auto& [name, package] : packages_) all.push_back(package);
    return all;
}

void TabletState::SetListing(const std::string& folder, std::optional<std::string> text) {
    std::lock_guard guard(lock_);
    if (text)
        listings_[folder] = std::move(*text);
    else
        listings_.erase(folder);
}

void TabletState::PutFile(const std::string& path, std::string content) {
    std::lock_guard guard(lock_);
    files_[path] = std::move(content);
}

std::optional<std::string> TabletState::File(const std::string& path) const {
    std::lock_guard guard(lock_);
    const auto it = files_.find(path);
    if (it == files_.end()) return std::nullopt;
    return it->second;
}

std::vector<std::string> TabletState::ListFolder(const std::string& folder) const {
    std::string prefix = folder;
    if (!prefix.ends_with('/')) prefix += '/';
    std::lock_guard guard(lock_);
    std::vector<std::string> names;
    for (auto it = files_.lower_bound(prefix); it != files_.end() && it->first.starts_with(prefix); ++it) {
        const std::string rest = it->first.substr(prefix.size());
        if (rest.find('/') == std::string::npos) names.push_back(rest);
    }
    return names;
}

void TabletState::RemoveFile(const std::string& path) {
    std::lock_guard guard(lock_);
    files_.erase(path);
}

TabletFaults TabletState::Faults() const {
    std::lock_guard guard(lock_);
    return faults_;
}

void TabletState::SetFaults(const TabletFaults& faults) {
    std::lock_guard guard(lock_);
    faults_ = faults;
}

bool TabletState::CompanionInstalled() const {
    std::lock_guard guard(lock_);
    return packages_.count(kCompanionPackage) != 0;
}

void TabletState::InstallCompanion(bool running) {
    AppPackage service;
    service.package = kCompanionPackage;
    service.label = "平板助手服务";
    service.version_name = "2.3.0";
    service.version_code = 203;
    AddPackage(service);
    if (running) RunShell(std::string("am startservice ") + kCompanionService);
}

bool TabletState::CompanionRunning() const {
    std::lock_guard guard(lock_);
    return companion_running_;
}

void TabletState::StopCompanion() {
    std::lock_guard guard(lock_);
    companion_running_ = false;
}

// A slow package manager: the link's other streams wait meanwhile, as they do behind any
// shell command of this device end.
void TabletState::TakePackageTime() const {
    if (const int delay = Faults().package_delay_ms; delay > 0) std::this_thread::sleep_for(std::chrono::milliseconds(delay));
}

std::string TabletState::InstallApk(const std::string& path, bool replace) {
    const auto bytes = File(path);
    if (!bytes) return "Failure [INSTALL_FAILED_INVALID_URI]\n";
    TakePackageTime();
    const std::string failure = Faults().install_failure;
    if (!failure.empty()) return "Failure [" + failure + "]\n";
    const auto identity = ReadApkIdentity(*bytes);
    if (!identity) return "Failure [INSTALL_PARSE_FAILED_NOT_APK]\n";
    if (!devicelink::IsValidPackageName(identity->package)) return "Failure [INSTALL_PARSE_FAILED_BAD_PACKAGE_NAME]\n";
    {
        std::lock_guard guard(lock_);
        if (packages_.count(identity->package) && !replace) return "Failure [INSTALL_FAILED_ALREADY_EXISTS]\n";
    }
    AppPackage package;
    package.package = identity->package;
    package.label = identity->label;
    package.version_name = identity->version_name;
    package.version_code = identity->version_code;
    package.size = bytes->size();
    package.icon_png = identity->icon_png;
    {
        std::lock_guard guard(lock_);
        files_[ApkFileOf(package.package)] = *bytes;
        packages_[package.package] = std::move(package);
    }
    return "Success\n";
}

std::string TabletState::Uninstall(const std::string& package) {
    TakePackageTime();
    const std::string failure = Faults().uninstall_failure;
    if (!failure.empty()) return "Failure [" + failure + "]\n";
    std::lock_guard guard(lock_);
    const auto it = packages_.find(package);
    if (it == packages_.end() || it->second.system) return "Failure [DELETE_FAILED_INTERNAL_ERROR]\n";
    packages_.erase(it);
    files_.erase(ApkFileOf(package));
    if (package == kCompanionPackage) companion_running_ = false;
    return "Success\n";
}

std::vector<std::string> TabletState::ShellCommands() const {
    std::lock_guard guard(lock_);
    return shell_commands_;
}

std::string TabletState::RunShell(const std::string& command) {
    {
        std::lock_guard guard(lock_);
        shell_commands_.push_back(command);
    }
    const auto words = ShellWords(command);
    if (words.empty()) return {};
    const std::string& program = words[0];
    if (program == "ls" && words.size() == 2) {
        {
            std::lock_guard guard(lock_);
            if (const auto it = listings_.find(words[1]); it != listings_.end()) return it->second;
        }
        std::string out;
        for (const auto& name : ListFolder(words[1])) out += name + "\n";
        return out;
    }
    if (program == "getprop" && words.size() == 2) {
        const std::map<std::string, std::string> props = {
            {"ro.product.model", model},          {"ro.product.name", product_name},
            {"ro.product.device", device_name},   {"ro.build.version.release", android_version},
            {"ro.product.manufacturer", manufacturer}, {"ro.serialno", serial}};
        const auto it = props.find(words[1]);
        return (it == props.end() ? std::string() : it->second) + "\n";
    }
    if (program == "rm" && words.size() == 2) {
        RemoveFile(words[1]);
        return {};
    }
    if (program == "am" && words.size() == 3 && words[1] == "startservice") {
        if (words[2] != kCompanionService || !CompanionInstalled())
            return "Starting service: Intent { cmp=" + words[2] + " }\nError: Not found; no service started.\n";
        std::lock_guard guard(lock_);
        companion_running_ = true;
        return "Starting service: Intent { cmp=" + words[2] + " }\n";
    }
    if (program == "pm" && words.size() >= 3 && words[1] == "install") {
        const bool replace = words.size() == 4 && words[2] == "-r";
        return InstallApk(words.back(), replace);
    }
    if (program == "pm" && words.size() == 3 && words[1] == "uninstall") return Uninstall(words[2]);
    return "/system/bin/sh: " + program + ": not found\n";
}

void TabletState::NoteCompanionRequest(std::string line) {
    std::lock_guard guard(lock_);
    companion_requests_.push_back(std::move(line));
}

std::vector<std::string> TabletState::CompanionRequests() const {
    std::lock_guard guard(lock_);
    return companion_requests_;
}

void TabletState::SetCompanionReply(const std::string& word, std::string body) {
    std::lock_guard guard(lock_);
    custom_replies_[word] = std::move(body);
}

std::optional<std::string> TabletState::CompanionReply(const std::string& word) const {
    std::lock_guard guard(lock_);
    if (const auto it = custom_replies_.find(word); it != custom_replies_.end()) return it->second;
    if (word == "LGetDeviceInfo") return DeviceInfoReply(*this);
    if (word == "LGetStorageInfo") return StorageInfoReply(*this);
    std::vector<const AppPackage*> selection;
    for (const auto& [name, package] : packages_)
        if ((word == "LGetAPKInfo_sys") == package.system || word == "LGetAPPSimpleList") selection.push_back(&package);
    if (word == "LGetAPKInfo" || word == "LGetAPKInfo_sys") return AppListReply(selection, true);
    if (word == "LGetAPPSimpleList") {
        std::erase_if(selection, [](const AppPackage* p) { return p->system; });
        return AppListReply(selection, false);
    }
    return std::nullopt;
}

}  // namespace tabletsim
